#!/usr/bin/env bash
# What reading a book with no channel file costs against a hand-written
# channel, run by hand (not in CI):
#   bench/learned-speed.sh                  2,000 chapters, 5 rounds
#   CHAPTERS=20000 RUNS=3 bench/learned-speed.sh
#   BUILD=0 bench/learned-speed.sh          reuse the programs built last time
#
# The benchmark's static book (bench_make_site) served by nginx at the root of
# 127.0.0.1:PORT, downloaded by this program two ways, taking turns:
#   file      `download --channel FILE NAME BOOK_URL`: channels/biquge.toml
#             with its root pointed at the site;
#   learned   `download BOOK_URL`: no channel, the pages learned first (the
#             list page and the first chapters, then the same download).
# Prints each one's median seconds and CPU time, the learned one's time as a
# multiple of the file's (the aim: at most 1.1), and checks that both books
# are byte for byte the site's text.
#
# Needs nginx. Builds bookdownload and bench_make_site (Release) in build-b,
# or BUILD_DIR. Everything else it writes stays in bench/out/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="${BUILD_DIR:-$root/build-b}"
chapters="${CHAPTERS:-2000}"
sizes=("$chapters")
runs="${RUNS:-5}"
book_name="基准测试之书"
# nginx and every download stop by themselves after this long.
lifetime="${LIFETIME:-3600}"

source "$here/common.sh"
require_tools cmake nginx cmp timeout
mkdir -p "$out"
work="$out/learned-speed"
mkdir -p "$work"

if [[ "${BUILD:-1}" != 0 ]]; then
  echo "== build (Release): this program in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    >"$work/cmake.log" 2>&1 || { tail -40 "$work/cmake.log"; exit 1; }
  cmake --build "$build" -j2 --target bookdownload bench_make_site >>"$work/cmake.log" 2>&1 ||
    { tail -40 "$work/cmake.log"; exit 1; }
fi
program="$build/bookdownload/bookdownload"
make_sites
expected="$out/site-$chapters/expected.txt"

serve_book_site learned

# run_way WAY: one download in a fresh folder, with a configuration of its
# own (no channel files of the reader's); prints its seconds and CPU seconds
# and keeps the book as $work/book-WAY.txt.
run_way() {
  local way="$1" scratch="$work/scratch-$1" command
  case "$way" in
    file) command=("$program" --dir . --channel "$channel" download "$book_name" "$book_url") ;;
    learned) command=("$program" --dir . download "$book_url") ;;
  esac
  rm -rf "$scratch"
  mkdir -p "$scratch/config"
  local measure=()
  [[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f "%U %S" -o "$work/$way-time.txt")
  echo "0 0" >"$work/$way-time.txt"
  local begin end status=0
  begin="$(now)"
  (cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" XDG_DATA_DIRS="$scratch/config" \
    timeout "$lifetime" "${measure[@]}" "${command[@]}" >"$work/$way.log" 2>"$work/$way-stderr.log") ||
    status=$?
  end="$(now)"
  if ((status != 0)); then
    echo "$way: bookdownload ended with status $status:" >&2
    tail -5 "$work/$way.log" "$work/$way-stderr.log" >&2
    exit 1
  fi
  local book
  book="$(sed -n 's/^书籍文件：//p' "$work/$way.log")"
  mv "$book" "$work/book-$way.txt"
  rm -rf "$scratch"
  tail -1 "$work/$way-time.txt" | awk -v b="$begin" -v e="$end" '{ printf "%.3f %.2f\n", e - b, $1 + $2 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ways=(file learned)
declare -A seconds cpu
for ((i = 0; i < runs; ++i)); do
  line="round $((i + 1)):"
  for ((k = 0; k < ${#ways[@]}; ++k)); do
    way="${ways[$(((i + k) % ${#ways[@]}))]}"
    settle
    rm -f "$work/book-$way.txt"
    measured="$(run_way "$way")"
    read -r s c <<<"$measured"
    seconds[$way]+="$s " cpu[$way]+="$c "
    if ! cmp -s "$work/book-$way.txt" "$expected"; then
      echo "$way: the book differs from $expected" >&2
      exit 1
    fi
    line+=" $way $s s ($c s CPU),"
  done
  echo "${line%,}; both books are the site's text"
done

echo
echo "== results: medians of $runs rounds, $chapters chapters, books byte for byte the same"
printf '| %-8s | %9s | %8s |\n' way seconds "CPU s"
echo "|----------|----------:|---------:|"
declare -A median_seconds
for way in "${ways[@]}"; do
  s="$(tr ' ' '\n' <<<"${seconds[$way]}" | grep . | median)"
  c="$(tr ' ' '\n' <<<"${cpu[$way]}" | grep . | median)"
  median_seconds[$way]="$s"
  printf '| %-8s | %9.3f | %8.2f |\n' "$way" "$s" "$c"
done
awk -v l="${median_seconds[learned]}" -v f="${median_seconds[file]}" 'BEGIN {
  printf "learned / file channel: %.2f times (aim: at most 1.10): %s\n", l / f, (l / f <= 1.1) ? "met" : "NOT MET" }'
