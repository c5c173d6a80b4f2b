#!/usr/bin/env bash
# Memory benchmark, run by hand (not in CI): the peak resident memory of a
# whole download through start() against sites whose pages are hostile to
# memory, served by nginx on 127.0.0.1.
#   bench/memory.sh           every case below
#   BUILD=0 bench/memory.sh   reuse bench_start from bench/out/build
#   CASES="dense-2m-60" bench/memory.sh   some cases only
#
#   dense-15m x40    40 chapters linking one 15 MiB page of "<p>a" (refused: over the page cap)
#   dense-15m x600   600 of them
#   dense-1.5m x40   40 chapters linking one 1.5 MiB page of the densest markup
#   dense-2m x60     60 chapters linking one page just under 2 MiB of the densest markup
#                    there is (a libxml2 tree of some 160 MiB, when pages were trees)
#   dense-3m x60     the same just under the 3 MiB page cap
#   list-200k        a chapter list of 200,000 chapters (about 9 MB) linking one small page
#   gzip-bomb x32    32 chapters linking a 1 MiB gzip body that inflates to 1 GiB
#   text-1m x600     600 chapters linking one 1 MiB page of ordinary chapter text
# Prints, per case: seconds, peak resident KiB, chapters missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out/memory"
build="$here/out/build"
mkdir -p "$out/www" "$out/nginx/logs" "$out/nginx/temp"

for tool in cmake nginx gzip python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
if [[ "${BUILD:-1}" != 0 ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOOKSPIDER_BUILD_GUI=OFF \
    -DBUILD_TESTING=ON >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
  cmake --build "$build" -j2 --target bench_start >>"$out/cmake.log" 2>&1 ||
    { tail -40 "$out/cmake.log"; exit 1; }
fi

www="$out/www"
echo "== pages"
python3 - "$www" <<'PY'
import os, sys
www = sys.argv[1]
def dense(name, size):
    path = os.path.join(www, name)
    if os.path.exists(path) and os.path.getsize(path) >= size - 64: return
    head = "<html><body><h1>第一章</h1><div id=\"content\">"
    body = "<p>a" * ((size - len(head) - 64) // 4)
    open(path, "w").write(head + body + "</div></body></html>")
def text(name, size):
    path = os.path.join(www, name)
    if os.path.exists(path): return
    head = "<html><body><h1>第一章</h1><div id=\"content\">"
    line = "这一段是普通的小说正文，没有什么特别的地方，只是很长。<br />\n"
    body = line * ((size - len(head)) // len(line.encode()))
    open(path, "w").write(head + body + "</div></body></html>")
def book(name, page, count):
    links = "".join('<dd><a href="%s?%d">第%d章</a></dd>\n' % (page, i, i + 1) for i in range(count))
    open(os.path.join(www, name), "w").write("<html><body><dl>" + links + "</dl></body></html>")
dense("dense-15m.html", 15 << 20)
dense("dense-1.5m.html", 3 << 19)
dense("dense-2m.html", (2 << 20) - 4096)
dense("dense-3m.html", (3 << 20) - 4096)
text("small.html", 2000)
text("text-1m.html", 1 << 20)
book("dense-15m-40.html", "dense-15m.html", 40)
book("dense-15m-600.html", "dense-15m.html", 600)
book("dense-1.5m-40.html", "dense-1.5m.html", 40)
book("dense-2m-60.html", "dense-2m.html", 60)
book("bomb-32.html", "bomb.html", 32)
book("text-1m-600.html", "text-1m.html", 600)
book("dense-3m-60.html", "dense-3m.html", 60)
book("list-200k.html", "small.html", 200000)
PY
if [[ ! -f "$www/bomb.html" ]]; then
  head -c 1G /dev/zero | gzip -9 >"$www/bomb.html"
fi
ls -l "$www" | awk 'NR > 1 { printf "  %-22s %10d bytes\n", $9, $5 }'

user_line=""
if [[ $EUID -eq 0 ]]; then user_line="user $(id -un) $(id -gn);"; fi
port=$((30000 + RANDOM % 10000))
cat >"$out/nginx/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid $out/nginx/nginx.pid;
error_log $out/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  default_type text/html;
  access_log off;
  client_body_temp_path $out/nginx/temp/client_body;
  proxy_temp_path $out/nginx/temp/proxy;
  fastcgi_temp_path $out/nginx/temp/fastcgi;
  uwsgi_temp_path $out/nginx/temp/uwsgi;
  scgi_temp_path $out/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$port backlog=4096;
    root $www;
    location = /bomb.html { add_header Content-Encoding gzip; }
  }
}
CONF
nginx -p "$out/nginx" -e "$out/nginx/logs/error.log" -c "$out/nginx/nginx.conf" &
nginx_pid=$!
trap 'kill -QUIT "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

printf '%-16s %9s %12s %9s\n' case seconds peak_MiB missing
for case in ${CASES:-dense-15m-40 dense-15m-600 dense-1.5m-40 dense-2m-60 dense-3m-60 bomb-32 text-1m-600 list-200k}; do
  scratch="$out/scratch-$case"
  rm -rf "$scratch"
  result=$(timeout 900 "$build/bench/bench_start" "$scratch" "http://127.0.0.1:$port/" "$case" \
    "http://127.0.0.1:$port/$case.html" 2>"$out/$case.stderr" || true)
  seconds=$(awk '$1 == "seconds" { print $2 }' <<<"$result")
  peak=$(awk '$1 == "peak_kib" { printf "%.1f", $2 / 1024 }' <<<"$result")
  missing=$(awk '$1 == "missing" { print $2 }' <<<"$result")
  printf '%-16s %9.2f %12s %9s\n' "$case" "${seconds:-0}" "${peak:-?}" "${missing:-?}"
  rm -rf "$scratch"
done
