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

[ -f "$windows_build/build.ninja" ] ||
  { echo "no Windows build in $windows_build: run scripts/windows/build.sh first" >&2; exit 1; }
cmake --build "$windows_build" -j2 --target fetch_rate
mkdir -p "$out"
source "$here/common.sh"
[ -n "${NATIVE_BUILD:-}" ] && BUILD=0
build_bench_programs bench_make_site fetch_rate
sizes=("$n")
make_sites

# ---- nginx on 127.0.0.1, stopped by its pid on exit
prefix="$out/nginx-wine"
mkdir -p "$prefix/logs" "$prefix/temp"
port=${PORT:-18790}
write_nginx_conf "127.0.0.1:$port"
nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
nginx_pid=$!
trap stop_nginx EXIT
url="http://127.0.0.1:$port/site-$n/www/"
for _ in $(seq 50); do
  curl -fsS -o /dev/null "${url}book/index.html" 2>/dev/null && break
  sleep 0.1
done

source "$root/scripts/windows/wine-env.sh"
start_wine_server
trap 'wineserver --kill 2>/dev/null || true; stop_nginx' EXIT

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
