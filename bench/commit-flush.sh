#!/usr/bin/env bash
# What flushing a commit to the disk costs, run by hand (not in CI):
#   bench/commit-flush.sh                  20,000 chapters, 3 rounds
#   CHAPTERS=2000 RUNS=5 bench/commit-flush.sh
#
# Downloads the benchmark's static book (bench_make_site, served by nginx on
# 127.0.0.1) whole with bench_start, as a download does (the chapters, the
# merge, the commit), in turns three ways: without any flush (as the program
# committed before), with the program's flushes (one syncfs for the chapter
# files on Linux, an fsync for the book file and each record, the folder
# after the renames), and with one fsync a chapter file instead of the
# syncfs. A `sync` before each run starts it with nothing of the last one
# left to write. Prints each way's median seconds and its cost over none.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
chapters="${CHAPTERS:-20000}"
sizes=("$chapters")
runs="${RUNS:-3}"
book_name="基准测试之书"
lifetime="${LIFETIME:-1800}"
prefix="$out/nginx-commit-flush"

source "$here/common.sh"
require_tools cmake nginx timeout sync
mkdir -p "$out" "$prefix/logs" "$prefix/temp"
build_bench_programs bench_make_site bench_start
make_sites

work="$out/commit-flush"
rm -rf "$work"
mkdir -p "$work"
trap stop_nginx EXIT
trap 'exit 130' INT TERM
start_nginx_on_free_port
site_url="http://127.0.0.1:$nginx_port/site-$chapters/www/"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ways=(none program each)
declare -A seconds
for ((round = 1; round <= runs; round++)); do
  line="round $round:"
  # Each round in another order, so that no way always follows the same one.
  for ((i = 0; i < ${#ways[@]}; i++)); do
    way="${ways[$(((i + round) % ${#ways[@]}))]}"
    rm -rf "$work/$way"
    sync
    flag=()
    [[ "$way" != program ]] && flag=(--flush "$way")
    result="$(timeout "$lifetime" "$build/bench/bench_start" "${flag[@]}" "$work/$way" "$site_url" \
      "$book_name" "${site_url}book/index.html" 2>"$work/$way-stderr.log")" || {
      echo "the download ($way) did not complete the book:" >&2
      tail -5 "$work/$way-stderr.log" >&2
      exit 1
    }
    s="$(sed -n 's/^seconds //p' <<<"$result")"
    seconds[$way]+="$s "
    line+=" $way $(printf %.3f "$s") s"
  done
  echo "$line"
  rm -rf "$work"/none "$work"/program "$work"/each
done

echo
echo "== results: medians of $runs rounds, $chapters chapters (download, merge, commit)"
echo "| flush | seconds | over none |"
echo "|-------|--------:|----------:|"
none_s="$(tr ' ' '\n' <<<"${seconds[none]}" | grep . | median)"
for way in "${ways[@]}"; do
  s="$(tr ' ' '\n' <<<"${seconds[$way]}" | grep . | median)"
  awk -v s="$s" -v n="$none_s" -v w="$way" 'BEGIN { printf "| %s | %.3f | %+.3f s (%+.0f%%) |\n", w, s, s - n, 100 * (s - n) / n }'
done
