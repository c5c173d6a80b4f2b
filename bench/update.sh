#!/usr/bin/env bash
# Updates and resumed runs against nginx on 127.0.0.1, run by hand (not in CI):
#   bench/update.sh                 a book of 2,000 chapters that grows to 2,100
#   OLD=500 NEW=600 BUILD=0 bench/update.sh
#
# The site's address stays the same while its book grows: nginx serves a link
# that points at the static site of OLD chapters, then at the one of NEW (the
# first OLD chapters of both are the same pages). Counts the requests nginx
# sees for each run and checks each book byte for byte:
#   1. a first download of OLD chapters;
#   2. update() once the site lists NEW: the list and the NEW - OLD new chapters;
#   3. a download of NEW chapters into another folder, stopped at half, then
#      update(): the list and the chapters the stopped run did not get;
#   4. update() of the finished book with nothing new, observed: the longest
#      silence of the observer, and the update's time once the list is read;
#   5. the same update stopped 0.3 s after the list is read: how long it
#      takes to end once asked.
# OLD=20000 NEW=20000 gives the case of a long book with nothing new.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
old_count="${OLD:-2000}"
new_count="${NEW:-2100}"
sizes=("$old_count" "$new_count")
book_name="更新测试之书"

source "$here/common.sh"
require_tools cmake nginx
mkdir -p "$out"
build_bench_programs
bench_start="$build/bench/bench_start"
make_sites

prefix="$out/nginx-update"
mkdir -p "$prefix/logs" "$prefix/temp"
nginx_pid=""
trap stop_nginx EXIT
trap 'exit 130' INT TERM
served="$out/update-site"

ln -sfn "site-$old_count/www" "$served"
start_nginx_on_free_port "log_format status_only '\$status \$request_uri';" \
  "access_log $prefix/logs/access.log status_only;"
site_url="http://127.0.0.1:$nginx_port/update-site/"

# run NAME EXPECTED_SITE_SIZE SCRATCH [FLAGS...]: one bench_start run; prints
# what nginx saw and what the run reports, and checks a complete book.
run() {
  local name="$1" size="$2" scratch="$3"
  shift 3
  : >"$prefix/logs/access.log"
  local report
  report="$("$bench_start" "$@" "$scratch" "$site_url" "$book_name" "${site_url}book/index.html" \
    2>"$out/update-stderr.log")" || true
  local seconds missing from_earlier book requests chapters check="-" silence after_list stop
  silence="$(sed -n 's/^longest_silence_ms //p' <<<"$report")"
  after_list="$(sed -n 's/^after_list_seconds //p' <<<"$report")"
  stop="$(sed -n 's/^stop_seconds //p' <<<"$report")"
  seconds="$(sed -n 's/^seconds //p' <<<"$report")"
  missing="$(sed -n 's/^missing //p' <<<"$report")"
  from_earlier="$(sed -n 's/^from_earlier //p' <<<"$report")"
  book="$(sed -n 's/^book //p' <<<"$report")"
  requests="$(wc -l <"$prefix/logs/access.log")"
  chapters="$(grep -vc 'index.html$' "$prefix/logs/access.log" || true)"
  if [[ -f "$book" ]]; then
    cmp -s "$book" "$out/site-$size/expected.txt" && check="same" || check="DIFFERS"
  fi
  printf '%-34s %8s %9s %9s %8s %8s %8s %8s %8s %8s %8s\n' "$name" "$requests" "$chapters" \
    "$from_earlier" "$missing" "$seconds" "$check" "$size" "${silence:--}" "${after_list:--}" \
    "${stop:--}"
  local between
  between="$(sed -n 's/^longest_silence_between //p' <<<"$report")"
  [[ -z "$between" ]] || printf '%-34s longest silence between %s\n' "" "$between"
}

rm -rf "$out/scratch-update" "$out/scratch-resume"
printf '%-34s %8s %9s %9s %8s %8s %8s %8s %8s %8s %8s\n' run requests chapters reused missing \
  seconds book "of site" "quiet ms" "listed s" "stop s"
run "first download" "$old_count" "$out/scratch-update"
ln -sfn "site-$new_count/www" "$served"
run "update after the site grew" "$new_count" "$out/scratch-update" --update
run "fresh download, stopped at half" "$new_count" "$out/scratch-resume" --stop-after $((new_count / 2))
run "update of the stopped run" "$new_count" "$out/scratch-resume" --update
run "update with nothing new" "$new_count" "$out/scratch-update" --update --observer
run "update stopped 0.3 s after the list" "$new_count" "$out/scratch-update" --update --stop-at 0.3
rm -rf "$out/scratch-update" "$out/scratch-resume"
