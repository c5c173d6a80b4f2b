#!/usr/bin/env bash
# Where the time goes when the Windows build runs under Wine: chapters per
# second of a bare libcurl multi loop and of the library's start(), natively
# and under Wine, all against the same native nginx on 127.0.0.1 (one fresh
# connection per chapter). Run by hand after scripts/windows/build.sh:
#   bench/wine-rate.sh                  1,200 chapters
#   N=600 PARALLEL="50 500" bench/wine-rate.sh
#   NATIVE_BUILD=DIR bench/wine-rate.sh   native programs from a build of DIR
#                                         (bench_make_site, fetch_rate) instead of building
# Everything it writes stays in bench/out/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build=${NATIVE_BUILD:-$out/build}
windows_build=${BOOKSPIDER_WINDOWS_BUILD:-$root/build-windows}
n=${N:-1200}
parallel_settings=(${PARALLEL:-50 500})

[ -x "$windows_build/bench/fetch_rate.exe" ] ||
  { echo "no $windows_build/bench/fetch_rate.exe: run scripts/windows/build.sh first" >&2; exit 1; }
mkdir -p "$out"
if [ -z "${NATIVE_BUILD:-}" ]; then
  echo "== native build (Release, $build)"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOOKSPIDER_BUILD_GUI=OFF \
    -DBUILD_TESTING=ON >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
  cmake --build "$build" -j2 --target bench_make_site fetch_rate >>"$out/cmake.log" 2>&1 ||
    { tail -40 "$out/cmake.log"; exit 1; }
fi
site="$out/site-$n"
[ -f "$site/expected.txt" ] || "$build/bench/bench_make_site" "$site" "$n"

# ---- nginx on 127.0.0.1, stopped by its pid on exit
prefix="$out/nginx-wine"
mkdir -p "$prefix/logs" "$prefix/temp"
port=${PORT:-18790}
user_line=""
[[ $EUID -eq 0 ]] && user_line="user $(id -un) $(id -gn);"
cat >"$prefix/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $prefix/temp/client_body;
  proxy_temp_path $prefix/temp/proxy;
  fastcgi_temp_path $prefix/temp/fastcgi;
  uwsgi_temp_path $prefix/temp/uwsgi;
  scgi_temp_path $prefix/temp/scgi;
  server { listen 127.0.0.1:$port backlog=4096; root $site/www; }
}
CONF
nginx -p "$prefix" -c "$prefix/nginx.conf" &
nginx_pid=$!
trap 'kill -QUIT $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/book/index.html" 2>/dev/null && break
  sleep 0.1
done
url="http://127.0.0.1:$port/"

source "$root/scripts/windows/wine-env.sh"
start_wine_server
trap 'wineserver --kill 2>/dev/null || true; kill -QUIT $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null || true' EXIT

rate() { sed -n 's/^chapters_per_second //p'; }
printf '%-34s %10s\n' "N=$n, one connection per chapter" "chapters/s"
for p in "${parallel_settings[@]}"; do
  printf '%-34s %10.0f\n' "curl loop, native, P=$p" "$("$build/bench/fetch_rate" curl "$url" "$n" "$p" | rate)"
  printf '%-34s %10.0f\n' "curl loop, Wine, P=$p" \
    "$(wine "$windows_build/bench/fetch_rate.exe" curl "$url" "$n" "$p" | tr -d '\r' | rate)"
done
printf '%-34s %10.0f\n' "start(), native" "$("$build/bench/fetch_rate" start "$url" "$out/scratch-rate" | rate)"
printf '%-34s %10.0f\n' "start(), Wine" \
  "$(wine "$windows_build/bench/fetch_rate.exe" start "$url" "$out/scratch-rate-wine" | tr -d '\r' | rate)"
