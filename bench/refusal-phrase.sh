#!/usr/bin/env bash
# A chapter whose story holds the channel's refusal phrase, run by hand (not in CI):
#   bench/refusal-phrase.sh                   200 chapters, chapter 57 holds the phrase
#   CHAPTERS=1000 TOLD=500 BUILD=0 bench/refusal-phrase.sh
#
# nginx serves a static UTF-8 site described by a channel file whose
# refusal_phrases holds "访问过于频繁"; one chapter's text says it as part of
# the story, in the chapter's frame with its title, as a novel may. One whole
# start() through that channel (bench_start --channel); prints the requests
# nginx saw for that chapter and in all, the seconds, and the chapters missing
# with their reasons. The targets: at most 20 requests for that chapter, the
# run over within 60 s, that chapter missing as "页面含有拒绝语", every other whole.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out/refusal-phrase"
build="${BUILD_DIR:-$here/out/build}"
chapters="${CHAPTERS:-200}"
told="${TOLD:-57}"  # the chapter's number in the list, from 0
book_name="拒绝语测试之书"

source "$here/common.sh"
require_tools cmake nginx awk timeout
mkdir -p "$out"
build_bench_programs bench_start
bench_start="$build/bench/bench_start"

# ---- the site: one list page, one page a chapter
www="$out/www"
rm -rf "$www"
mkdir -p "$www/book" "$www/c"
{
  echo '<html><head><meta charset="utf-8"><title>目录</title></head><body><ul>'
  for ((n = 0; n < chapters; n++)); do
    echo "<li><a href=\"/www/c/$n.html\">第$((n + 1))章</a></li>"
  done
  echo '</ul></body></html>'
} >"$www/book/index.html"
for ((n = 0; n < chapters; n++)); do
  line="第$((n + 1))章的正文，夜雨敲窗，灯下有人读书。"
  ((n == told)) && line="掌柜摇头道：“访问过于频繁，明日再来。”"
  printf '<html><head><meta charset="utf-8"></head><body><h1>第%d章</h1><div id="text"><p>%s</p><p>又一段。</p></div></body></html>\n' \
    "$((n + 1))" "$line" >"$www/c/$n.html"
done
channel="$out/site.toml"
cat >"$channel" <<'TOML'
name = "拒绝语站"
root = "http://127.0.0.1/www/"
charset = "UTF-8"
refusal_phrases = ["访问过于频繁"]

[search]
method = "GET"
address = "s?q={keyword}"
links = '//a/@href'
names = '//a/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
TOML

# ---- nginx, logging each request's status and path
prefix="$out/nginx"
mkdir -p "$prefix/logs" "$prefix/temp"
trap stop_nginx EXIT
trap 'exit 130' INT TERM
: >"$prefix/logs/access.log"
start_nginx_on_free_port "log_format status_uri '\$status \$uri';" \
  "access_log $prefix/logs/access.log status_uri;"
watch_nginx 300
site="http://127.0.0.1:$nginx_port/www/"
echo "== $chapters chapters at $site, chapter $told holds the refusal phrase"

result="$out/result.txt"
status=0
timeout 120 "$bench_start" --channel "$channel" "$out/scratch" "$site" "$book_name" \
  "${site}book/index.html" >"$result" 2>"$out/stderr.log" || status=$?
stop_nginx

value() { sed -n "s/^$1 //p" "$result" | head -1; }
told_requests="$(grep -c " /www/c/$told.html\$" "$prefix/logs/access.log" || true)"
all_requests="$(wc -l <"$prefix/logs/access.log")"
seconds="$(value seconds)"
missing="$(value missing)"
reasons="$(sed -n 's/^missing_chapter //p' "$result" | tr '\n' ';')"
echo
echo "== results (exit status $status)"
echo "requests for chapter $told   ${told_requests} (target <= 20)"
echo "requests in all          ${all_requests}"
echo "seconds                  ${seconds} (target <= 60)"
echo "chapters missing         ${missing}: ${reasons:-none} (target: 1, $told 页面含有拒绝语)"
echo "peak memory              $(value peak_kib) KiB"
[[ "$told_requests" -le 20 && "$missing" == 1 && "$reasons" == "$told 页面含有拒绝语;" ]] &&
  awk -v s="$seconds" 'BEGIN { exit !(s <= 60) }'
