#!/usr/bin/env bash
# Download benchmark, run by hand (not in CI):
#   bench/run.sh            sites of 2,000 and 20,000 chapters
#   SIZES="2000" RUNS=3 bench/run.sh
#   BUILD=0 bench/run.sh    reuse the programs built last time
#   PROFILE=1 bench/run.sh  and then one more download under perf
#
# Builds bench_make_site and bench_start (Release, bench/out/build), writes a
# static site per size under bench/out/, serves it with nginx on 127.0.0.1,
# then per size: finds curl's fastest --parallel-max of 10, 50 and 300 (one
# connection per chapter), alternates whole-book downloads through start()
# without and with a progress observer that counts its calls (as the window
# passes one) with curl fetching the same chapter addresses (A A' B A' A B ...),
# checks every book byte for byte against the site's text, and prints the medians.
# With Debian's python3-aiohttp and python3-lxml (PYTHON=0 skips it), each round
# also runs a plain Python peer (bench/python_peer.py: asyncio, aiohttp and lxml,
# 500 at once) on the same chapters and prints start()'s throughput over its.
# Needs nginx and curl on PATH; everything it writes stays in bench/out/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
sizes=(${SIZES:-2000 20000})
runs="${RUNS:-5}"
parallel_settings=(10 50 300)
book_name="基准测试之书"

source "$here/common.sh"
require_tools cmake nginx curl
if [[ "${PROFILE:-0}" != 0 ]] && ! command -v perf >/dev/null; then
  echo "PROFILE=1 needs perf (apt-get install linux-perf)" >&2
  exit 1
fi
mkdir -p "$out"

build_bench_programs
bench_start="$build/bench/bench_start"
make_sites

# ---- nginx on 127.0.0.1, everything under bench/out/nginx, stopped by its pid on exit
prefix="$out/nginx"
mkdir -p "$prefix/logs" "$prefix/temp"
nginx_pid=""
trap stop_nginx EXIT
trap 'exit 130' INT TERM

start_nginx_on_free_port
echo "== nginx (pid $nginx_pid) on 127.0.0.1:$nginx_port, workers ${NGINX_WORKERS:-auto}"

# ---- one timed run of each side

now() { date +%s.%N; }

# The previous run's files go to disk before the next timed run, so neither
# side pays for the other's writeback. (Sockets in TIME_WAIT stay for a minute,
# longer than the script can wait; alternating the runs shares their cost.)
settle() {
  sync
  sleep "${SETTLE_SECONDS:-1}"
}

# run_ours N [--observer]: prints "seconds peak_kib cpu_seconds observer_calls";
# fails when the book is incomplete or differs from the site's text.
run_ours() {
  local n="$1" scratch="$out/scratch-ours"
  local observer=("${@:2}")
  rm -rf "$scratch"
  local site_url="http://127.0.0.1:$nginx_port/site-$n/www/"
  local report
  report="$("$bench_start" "${observer[@]}" "$scratch" "$site_url" "$book_name" \
    "${site_url}book/index.html" 2>"$out/ours-stderr.log")" || {
    echo "start() did not complete the book:" >&2
    cat "$out/ours-stderr.log" >&2
    exit 1
  }
  local book
  book="$(sed -n 's/^book //p' <<<"$report")"
  if ! cmp -s "$book" "$out/site-$n/expected.txt"; then
    echo "the merged book $book differs from $out/site-$n/expected.txt" >&2
    exit 1
  fi
  awk '$1 == "seconds" { s = $2 } $1 == "peak_kib" { p = $2 } $1 == "cpu_seconds" { c = $2 }
       $1 == "observer_calls" { o = $2 } END { print s, p, c, o + 0 }' <<<"$report"
}

# curl config: one url/output pair per chapter, into a scratch folder.
write_curl_config() {
  local n="$1" scratch="$out/scratch-curl"
  local site_url="http://127.0.0.1:$nginx_port/site-$n/www/"
  awk -v site="$site_url" -v dir="$scratch" \
    '{ printf "url = \"%s%s\"\noutput = \"%s/%d.html\"\n", site, $0, dir, NR - 1 }' \
    "$out/site-$n/chapter_paths.txt" >"$out/curl-$n.conf"
}

# Prints "seconds peak_kib cpu_seconds" (the last two 0 without GNU time).
run_curl() {
  local n="$1" parallel="$2" scratch="$out/scratch-curl"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  local measure=()
  [[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f "%M %U %S" -o "$out/curl-time.txt")
  echo "0 0 0" >"$out/curl-time.txt"
  local begin end
  begin="$(now)"
  "${measure[@]}" curl --parallel --parallel-max "$parallel" -H 'Connection: close' \
    -sS --no-progress-meter --fail -K "$out/curl-$n.conf" 2>"$out/curl-stderr.log" || {
    echo "curl failed:" >&2
    head "$out/curl-stderr.log" >&2
    exit 1
  }
  end="$(now)"
  local fetched
  fetched="$(find "$scratch" -name '*.html' | wc -l)"
  if [[ "$fetched" -ne "$n" ]]; then
    echo "curl fetched $fetched of $n chapters" >&2
    exit 1
  fi
  tail -1 "$out/curl-time.txt" |
    awk -v b="$begin" -v e="$end" '{ printf "%.3f %d %.2f\n", e - b, $1, $2 + $3 }'
}

# Prints "seconds peak_kib" for the Python peer, or nothing when it cannot run.
python=/usr/bin/python3
run_python() {
  local n="$1" scratch="$out/scratch-python"
  rm -rf "$scratch"
  local report
  report="$(/usr/bin/time -f "peak_kib %M" -o "$out/python-time.txt" "$python" \
    "$here/python_peer.py" "http://127.0.0.1:$nginx_port/site-$n/www/" \
    "$out/site-$n/chapter_paths.txt" "$scratch" 2>"$out/python-stderr.log")" || {
    echo "the Python peer failed:" >&2
    tail -5 "$out/python-stderr.log" >&2
    exit 1
  }
  awk '$1 == "seconds" { s = $2 } $1 == "peak_kib" { p = $2 } END { print s, p }' \
    <(echo "$report") "$out/python-time.txt"
}
with_python=0
if [[ "${PYTHON:-1}" != 0 ]] && "$python" -c 'import aiohttp, lxml' 2>/dev/null &&
  [[ -x /usr/bin/time ]]; then
  with_python=1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
highest() { sort -g | tail -1; }

# ---- per size: curl's best setting, then A B A B

declare -A python_s python_peak ours_s curl_s ours_peak curl_peak ours_cpu curl_cpu best_parallel observed_s observed_cpu observer_calls
for n in "${sizes[@]}"; do
  echo "== $n chapters"
  write_curl_config "$n"
  best_p="" best_s=""
  for p in "${parallel_settings[@]}"; do
    settle
    measured="$(run_curl "$n" "$p")"
    read -r s _ _ <<<"$measured"
    echo "curl --parallel-max $p: $s s"
    if [[ -z "$best_s" ]] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
      best_p="$p" best_s="$s"
    fi
  done
  echo "curl is fastest at --parallel-max $best_p"

  a_s=() a_peak=() a_cpu=() b_s=() b_peak=() b_cpu=() o_s=() o_cpu=() o_calls=() p_s=() p_peak=()
  for ((i = 1; i <= runs; ++i)); do
    # The two start() variants swap places every round, so that neither
    # always follows curl's run.
    for variant in $( ((i % 2)) && echo plain observed || echo observed plain); do
      settle
      if [[ "$variant" == plain ]]; then
        measured="$(run_ours "$n")"
        read -r s peak cpu _ <<<"$measured"
        a_s+=("$s") a_peak+=("$peak") a_cpu+=("$cpu")
      else
        measured="$(run_ours "$n" --observer)"
        read -r os _ ocpu calls <<<"$measured"
        o_s+=("$os") o_cpu+=("$ocpu") o_calls+=("$calls")
      fi
    done
    settle
    measured="$(run_curl "$n" "$best_p")"
    read -r cs cpeak ccpu <<<"$measured"
    b_s+=("$cs") b_peak+=("$cpeak") b_cpu+=("$ccpu")
    printf 'run %d: ours %.3f s (%.2f s CPU, peak %d MiB, book identical), observed %.3f s (%.2f s CPU, %d calls), curl %.3f s (%.2f s CPU)\n' \
      "$i" "$s" "$cpu" $((peak / 1024)) "$os" "$ocpu" "$calls" "$cs" "$ccpu"
    if ((with_python)); then
      settle
      read -r ps ppeak <<<"$(run_python "$n")"
      p_s+=("$ps") p_peak+=("$ppeak")
      printf 'run %d: Python peer %.3f s (peak %d MiB)\n' "$i" "$ps" $((ppeak / 1024))
    fi
  done
  observed_s[$n]="$(printf '%s\n' "${o_s[@]}" | median)"
  observed_cpu[$n]="$(printf '%s\n' "${o_cpu[@]}" | median)"
  observer_calls[$n]="$(printf '%s\n' "${o_calls[@]}" | median)"
  ours_s[$n]="$(printf '%s\n' "${a_s[@]}" | median)"
  curl_s[$n]="$(printf '%s\n' "${b_s[@]}" | median)"
  ours_cpu[$n]="$(printf '%s\n' "${a_cpu[@]}" | median)"
  curl_cpu[$n]="$(printf '%s\n' "${b_cpu[@]}" | median)"
  ours_peak[$n]="$(printf '%s\n' "${a_peak[@]}" | highest)"
  curl_peak[$n]="$(printf '%s\n' "${b_peak[@]}" | highest)"
  best_parallel[$n]="$best_p"
  if ((with_python)); then
    python_s[$n]="$(printf '%s\n' "${p_s[@]}" | median)"
    python_peak[$n]="$(printf '%s\n' "${p_peak[@]}" | highest)"
  fi
done

echo
echo "== results: medians of $runs alternating runs; peak = highest VmHWM; CPU = user + system"
printf '| %6s | %7s | %13s | %9s | %9s | %8s | %8s | %8s | %8s | %5s |\n' \
  N "ours s" "curl s (P)" "ours ch/s" "curl ch/s" "ours MiB" "curl MiB" "ours CPU" "curl CPU" ratio
echo "|-------:|--------:|--------------:|----------:|----------:|---------:|---------:|---------:|---------:|------:|"
for n in "${sizes[@]}"; do
  awk -v n="$n" -v o="${ours_s[$n]}" -v c="${curl_s[$n]}" -v p="${best_parallel[$n]}" \
    -v op="${ours_peak[$n]}" -v cp="${curl_peak[$n]}" -v oc="${ours_cpu[$n]}" -v cc="${curl_cpu[$n]}" \
    'BEGIN { printf "| %6d | %7.3f | %7.3f (%3d) | %9.0f | %9.0f | %8.1f | %8.1f | %8.2f | %8.2f | %5.2f |\n",
               n, o, c, p, n / o, n / c, op / 1024, cp / 1024, oc, cc, o / c }'
done
if [[ -n "${ours_s[2000]:-}" && -n "${ours_s[20000]:-}" ]]; then
  awk -v small="${ours_s[2000]}" -v large="${ours_s[20000]}" 'BEGIN {
    printf "time per chapter, 20,000 over 2,000: %.2f\n", (large / 20000) / (small / 2000) }'
fi
echo
echo "== progress observer: medians of the same runs"
printf '| %6s | %7s | %10s | %10s | %8s | %12s | %10s | %6s |\n' \
  N "ours s" "observed s" difference "ours CPU" "observed CPU" difference calls
echo "|-------:|--------:|-----------:|-----------:|---------:|-------------:|-----------:|-------:|"
for n in "${sizes[@]}"; do
  awk -v n="$n" -v o="${ours_s[$n]}" -v w="${observed_s[$n]}" -v oc="${ours_cpu[$n]}" \
    -v wc="${observed_cpu[$n]}" -v c="${observer_calls[$n]}" \
    'BEGIN { printf "| %6d | %7.3f | %10.3f | %+9.1f%% | %8.2f | %12.2f | %+9.1f%% | %6d |\n",
               n, o, w, 100 * (w - o) / o, oc, wc, 100 * (wc - oc) / oc, c }'
done
if ((with_python)); then
  echo
  echo "== Python peer (asyncio, aiohttp, lxml; 500 at once): medians of the same rounds"
  printf '| %6s | %9s | %10s | %11s | %19s |\n' N "python s" "python MiB" "python ch/s" "start() throughput x"
  echo "|-------:|----------:|-----------:|------------:|--------------------:|"
  for n in "${sizes[@]}"; do
    awk -v n="$n" -v o="${ours_s[$n]}" -v p="${python_s[$n]}" -v pp="${python_peak[$n]}" \
      'BEGIN { printf "| %6d | %9.3f | %10.1f | %11.0f | %19.1f |\n", n, p, pp / 1024, n / p, p / o }'
  done
fi
echo "targets: ratio <= 1.3 at 20,000; peak <= 64 MiB; per-chapter 20k/2k <= 1.2;"
echo "         observed within 3% of ours at 20,000"

# PROFILE=1: one more download of the largest site under perf (software clock
# samples, so it works in a VM without hardware counters): CPU per thread and
# per library. The main thread is the transfer loop (and the merge at the end);
# the others are the chapter writers.
if [[ "${PROFILE:-0}" != 0 ]]; then
  n="${sizes[-1]}"
  site_url="http://127.0.0.1:$nginx_port/site-$n/www/"
  rm -rf "$out/scratch-ours"
  settle
  echo
  echo "== profile of one download of $n chapters ($out/perf.data)"
  perf record -F 1000 -o "$out/perf.data" -- "$bench_start" "$out/scratch-ours" "$site_url" \
    "$book_name" "${site_url}book/index.html" >/dev/null 2>"$out/perf.log"
  perf report -i "$out/perf.data" --no-children --sort pid,dso -g none --stdio 2>/dev/null |
    grep -v '^#' | grep -v '^$' | head -20
  perf report -i "$out/perf.data" --no-children --sort sym -g none --stdio 2>/dev/null |
    grep -v '^#' | grep -v '^$' | head -25
fi
