#!/usr/bin/env bash
# Downloads against a site that limits requests, run by hand (not in CI):
#   bench/rate_limit.sh                       2,000 chapters at 20, 100 and 1,000 requests/s
#   RATES="100" VARIANTS="429" bench/rate_limit.sh
#   CHAPTERS=500 BUILD=0 bench/rate_limit.sh
#
# nginx serves the benchmark's static book behind its own rate limiter
# (limit_req, burst half the rate, nodelay), answering requests over the
# limit in one of two ways: "429" (429 Too Many Requests with Retry-After: 1)
# or "503" (503 with no Retry-After). Per rate and variant it runs one whole
# start(), checks the book byte for byte, counts the requests nginx saw by
# status, and prints: chapters missing, requests by status, the refused
# share, seconds, and the ratio of seconds to chapters / rate. The targets:
# nothing missing, refused <= 10 % of requests, seconds <= 1.3 x chapters / rate + 10.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
chapters="${CHAPTERS:-2000}"
sizes=("$chapters")
rates=(${RATES:-20 100 1000})
variants=(${VARIANTS:-429 503})
book_name="限速测试之书"

source "$here/common.sh"
require_tools cmake nginx curl
mkdir -p "$out"
build_bench_programs
bench_start="$build/bench/bench_start"
make_sites

prefix="$out/nginx-rate"
mkdir -p "$prefix/logs" "$prefix/temp"
nginx_pid=""
trap stop_nginx EXIT
trap 'exit 130' INT TERM

# start_limited_nginx RATE VARIANT: nginx with the limiter, its log emptied
# once a second of the limit has passed.
start_limited_nginx() {
  rate_limit_lines "$1" "$2"
  start_nginx_on_free_port "$limit_http_lines" "$limit_server_lines"
  sleep 1.1
  : >"$prefix/logs/access.log"
}

printf '%-6s %-7s %8s %8s %8s %8s %9s %8s %8s %6s\n' rate variant missing requests ok refused "refused%" seconds "N/rate" ratio
for rate in "${rates[@]}"; do
  for variant in "${variants[@]}"; do
    start_limited_nginx "$rate" "$variant"
    scratch="$out/scratch-rate"
    rm -rf "$scratch"
    site_url="http://127.0.0.1:$nginx_port/site-$chapters/www/"
    report="$("$bench_start" "$scratch" "$site_url" "$book_name" "${site_url}book/index.html" \
      2>"$out/rate-$rate-$variant-stderr.log")" || true
    stop_nginx
    seconds="$(sed -n 's/^seconds //p' <<<"$report")"
    missing="$(sed -n 's/^missing //p' <<<"$report")"
    book="$(sed -n 's/^book //p' <<<"$report")"
    if [[ "$missing" == 0 ]] && ! cmp -s "$book" "$out/site-$chapters/expected.txt"; then
      missing="differs"
    fi
    requests="$(wc -l <"$prefix/logs/access.log")"
    ok="$(grep -c '^200$' "$prefix/logs/access.log" || true)"
    refused="$(grep -c "^$variant\$" "$prefix/logs/access.log" || true)"
    awk -v r="$rate" -v v="$variant" -v m="${missing:-error}" -v q="$requests" -v ok="$ok" \
      -v f="$refused" -v s="${seconds:-0}" -v n="$chapters" 'BEGIN {
        ideal = n / r
        printf "%-6s %-7s %8s %8d %8d %8d %8.1f%% %8.1f %8.1f %6.2f\n", r, v, m, q, ok, f,
          q ? 100 * f / q : 0, s, ideal, s / ideal }'
  done
done
