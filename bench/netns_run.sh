#!/usr/bin/env bash
# Downloads over a real network link, run by hand as root (not in CI):
#   bench/netns_run.sh                       3,000 and 20,000 chapters, 1,001 ports and the default range
#   SIZES="3000" PORTS="1001" bench/netns_run.sh
#   DELAY_MS=20 bench/netns_run.sh           and a 20 ms round trip (netem on the client's end)
#   BUILD=0 bench/netns_run.sh               reuse the programs bench/run.sh built
#   BENCH_START=path bench/netns_run.sh      another build of bench_start
#   LIMIT_RATE=100 LIMIT_VARIANT=429 bench/netns_run.sh
#                                            behind nginx's limiter (see bench/rate_limit.sh);
#                                            prints the refused requests too
#
# Each run gets a fresh pair of network namespaces joined by a veth pair
# (198.18.0.1 the server, 198.18.0.2 the client; the addresses exist only in
# the pair), nginx serving bench/run.sh's static site in the server's, and
# bench_start in the client's with the given local port range. Across a link,
# unlike loopback, the kernel does not reuse a port still in TIME_WAIT, so a
# client that leaves one per chapter runs out. A fresh pair per run means no
# run inherits the last one's TIME_WAIT sockets. Prints chapters/s and the
# missing chapters per run; a complete book is checked byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
sizes=(${SIZES:-3000 20000})
port_settings=(${PORTS:-1001 default})
runs="${RUNS:-1}"
delay_ms="${DELAY_MS:-0}"
book_name="基准测试之书"
server_address=198.18.0.1
client_address=198.18.0.2
site_port=8080

[[ $EUID -eq 0 ]] || { echo "network namespaces need root" >&2; exit 1; }
source "$here/common.sh"
require_tools cmake nginx ip
if [[ "$delay_ms" != 0 ]] && ! command -v tc >/dev/null; then
  echo "DELAY_MS needs tc (iproute2)" >&2
  exit 1
fi
mkdir -p "$out"

build_bench_programs
bench_start="${BENCH_START:-$build/bench/bench_start}"
make_sites

# ---- the link: names carry this shell's pid, like the tests' pairs
server_ns="bookspider-$$-bench-server"
client_ns="bookspider-$$-bench-client"
prefix="$out/nginx-netns"
mkdir -p "$prefix/logs" "$prefix/temp"
nginx_pid=""

remove_link() {
  stop_nginx
  ip netns del "$server_ns" 2>/dev/null || true
  ip netns del "$client_ns" 2>/dev/null || true
}
trap remove_link EXIT
trap 'exit 130' INT TERM

# A fresh pair with nginx serving in the server's namespace; `$1`: the
# client's port count, or "default".
make_link() {
  local ports="$1"
  remove_link
  ip netns add "$server_ns"
  ip netns add "$client_ns"
  ip link add bsbench$$s netns "$server_ns" type veth peer name bsbench$$c netns "$client_ns"
  ip -n "$server_ns" addr add "$server_address/30" dev bsbench$$s
  ip -n "$client_ns" addr add "$client_address/30" dev bsbench$$c
  ip -n "$server_ns" link set bsbench$$s up
  ip -n "$client_ns" link set bsbench$$c up
  ip -n "$server_ns" link set lo up
  ip -n "$client_ns" link set lo up
  if [[ "$delay_ms" != 0 ]] &&
    ! ip netns exec "$client_ns" tc qdisc add dev bsbench$$c root netem delay "${delay_ms}ms" limit 100000; then
    echo "DELAY_MS needs the kernel's netem queueing discipline (module sch_netem)" >&2
    exit 1
  fi
  if [[ "$ports" != default ]]; then
    ip netns exec "$client_ns" sh -c \
      "echo '40000 $((40000 + ports - 1))' > /proc/sys/net/ipv4/ip_local_port_range"
  fi
  if [[ -n "${LIMIT_RATE:-}" ]]; then
    rate_limit_lines "$LIMIT_RATE" "${LIMIT_VARIANT:-429}"
    write_nginx_conf "$server_address:$site_port" "$limit_http_lines" "$limit_server_lines"
  else
    write_nginx_conf "$server_address:$site_port"
  fi
  : >"$prefix/logs/access.log"
  ip netns exec "$server_ns" nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
  nginx_pid=$!
  local wait
  for wait in $(seq 50); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    if ip netns exec "$client_ns" bash -c \
      "exec 3<>/dev/tcp/$server_address/$site_port" 2>/dev/null; then
      [[ -z "${LIMIT_RATE:-}" ]] || sleep 1.1  # a second of the limit passes before the run
      : >"$prefix/logs/access.log"
      return 0
    fi
    sleep 0.1
  done
  echo "nginx did not start in $server_ns; see $prefix/logs/error.log" >&2
  exit 1
}

# Prints "seconds missing"; checks a complete book against the site's text.
run_once() {
  local n="$1" scratch="$out/scratch-netns"
  rm -rf "$scratch"
  local site_url="http://$server_address:$site_port/site-$n/www/"
  local report
  report="$(ip netns exec "$client_ns" "$bench_start" "$scratch" "$site_url" "$book_name" \
    "${site_url}book/index.html" 2>"$out/netns-stderr.log")" || true
  local seconds missing book
  seconds="$(sed -n 's/^seconds //p' <<<"$report")"
  missing="$(sed -n 's/^missing //p' <<<"$report")"
  book="$(sed -n 's/^book //p' <<<"$report")"
  if [[ -z "$seconds" ]]; then
    echo "bench_start gave no report:" >&2
    head "$out/netns-stderr.log" >&2
    exit 1
  fi
  if [[ "$missing" == 0 ]] && ! cmp -s "$book" "$out/site-$n/expected.txt"; then
    echo "the merged book $book differs from $out/site-$n/expected.txt" >&2
    exit 1
  fi
  echo "$seconds $missing"
}

echo "== runs (round trip +${delay_ms} ms)"
results=()
for n in "${sizes[@]}"; do
  for ports in "${port_settings[@]}"; do
    for ((i = 1; i <= runs; ++i)); do
      make_link "$ports"
      measured="$(run_once "$n")"
      read -r seconds missing <<<"$measured"
      refused="$(grep -vc '^200$' "$prefix/logs/access.log" || true)"
      line="$(awk -v n="$n" -v p="$ports" -v s="$seconds" -v m="$missing" -v d="$delay_ms" \
        -v f="$refused" \
        'BEGIN { printf "| %6d | %7s | %7s | %8.3f | %10.0f | %7d | %7d |", n, p, d, s, (n - m) / s, m, f }')"
      echo "$line"
      results+=("$line")
    done
  done
done
remove_link

echo
echo "|      N |   ports | +RTT ms |  seconds | chapters/s | missing | refused |"
echo "|-------:|--------:|--------:|---------:|-----------:|--------:|--------:|"
printf '%s\n' "${results[@]}"
