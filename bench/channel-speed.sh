#!/usr/bin/env bash
# What reading a site through a channel file costs, run by hand (not in CI):
#   bench/channel-speed.sh                  20,000 chapters, 5 rounds
#   CHAPTERS=2000 RUNS=5 bench/channel-speed.sh
#   BUILD=0 bench/channel-speed.sh          reuse the programs built last time
#
# The benchmark's static book (bench_make_site) served by nginx at the root of
# 127.0.0.1:PORT, downloaded by `bookdownload download NAME BOOK_URL` three ways:
#   before    the program of commit 9807bac, the last one without channels,
#             with --site (built in a git worktree, /tmp/main-before by default);
#   built-in  this program with --site: its built-in channel, read by the
#             compiled readers;
#   file      this program with --channel: channels/biquge.toml with its root
#             pointed at the site, read with the channel's XPath expressions.
# The three take turns in each round, in an order that rotates. Prints each
# one's median seconds and chapters a second, the file channel's speed as a
# share of the built-in one's (the aim: at least 0.8), the CPU time each
# took (user and system, with GNU time), and checks that the
# three books are byte for byte the site's text.
#
# Needs nginx. Builds bookdownload and bench_make_site (Release) in build-b,
# or BUILD_DIR; the earlier program in $BEFORE/build-b. Everything else it
# writes stays in bench/out/ (the static site there is shared with run.sh).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="${BUILD_DIR:-$root/build-b}"
before="${BEFORE:-/tmp/main-before}"
before_commit=9807bac
chapters="${CHAPTERS:-20000}"
sizes=("$chapters")
runs="${RUNS:-5}"
book_name="基准测试之书"
# nginx and every download stop by themselves after this long.
lifetime="${LIFETIME:-3600}"

source "$here/common.sh"
require_tools cmake nginx git cmp timeout
mkdir -p "$out"
work="$out/channel-speed"
mkdir -p "$work"

build_program() {  # build_program SOURCE BUILD TESTING TARGET...
  local source="$1" folder="$2" testing="$3"
  shift 3
  cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" \
    >>"$work/cmake.log" 2>&1 || { tail -40 "$work/cmake.log"; exit 1; }
  cmake --build "$folder" -j2 --target "$@" >>"$work/cmake.log" 2>&1 ||
    { tail -40 "$work/cmake.log"; exit 1; }
}
if [[ "${BUILD:-1}" != 0 ]]; then
  : >"$work/cmake.log"
  echo "== build (Release): this program in $build"
  build_program "$root" "$build" ON bookdownload bench_make_site
  if [[ ! -e "$before/.git" ]]; then
    git -C "$root" worktree add --detach "$before" "$before_commit" >>"$work/cmake.log" 2>&1
  fi
  echo "== build (Release): the program of $before_commit in $before/build-b"
  build_program "$before" "$before/build-b" OFF bookdownload
fi
program="$build/bookdownload/bookdownload"
program_before="$before/build-b/bookdownload/bookdownload"
make_sites
expected="$out/site-$chapters/expected.txt"

serve_book_site channel

# run_way WAY: one download in a fresh folder; prints its seconds and keeps
# the book as $work/book-WAY.txt.
run_way() {
  local way="$1" scratch="$work/scratch-$1" command
  case "$way" in
    before) command=("$program_before" --site "$site" download "$book_name" "$book_url") ;;
    built-in) command=("$program" --dir . --site "$site" download "$book_name" "$book_url") ;;
    file) command=("$program" --dir . download --channel "$channel" "$book_name" "$book_url") ;;
  esac
  rm -rf "$scratch"
  mkdir -p "$scratch"
  local measure=()
  [[ -x /usr/bin/time ]] && measure=(/usr/bin/time -f "%U %S" -o "$work/$way-time.txt")
  echo "0 0" >"$work/$way-time.txt"
  local begin end status=0
  begin="$(now)"
  (cd "$scratch" &&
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

ways=(before built-in file)
declare -A seconds cpu
for ((i = 0; i < runs; ++i)); do
  line="round $((i + 1)):"
  for ((k = 0; k < ${#ways[@]}; ++k)); do
    way="${ways[$(((i + k) % ${#ways[@]}))]}"
    settle
    rm -f "$work/book-$way.txt"
    measured="$(run_way "$way")"  # a failed run ends the script here
    read -r s c <<<"$measured"
    seconds[$way]+="$s " cpu[$way]+="$c "
    if ! cmp -s "$work/book-$way.txt" "$expected"; then
      echo "$way: the book differs from $expected" >&2
      exit 1
    fi
    line+=" $way $s s ($c s CPU),"
  done
  echo "${line%,}; the three books are the site's text"
done

echo
echo "== results: medians of $runs rounds, $chapters chapters, books byte for byte the same"
printf '| %-9s | %9s | %10s | %8s |\n' way seconds chapters/s "CPU s"
echo "|-----------|----------:|-----------:|---------:|"
declare -A rate
for way in "${ways[@]}"; do
  s="$(tr ' ' '\n' <<<"${seconds[$way]}" | grep . | median)"
  c="$(tr ' ' '\n' <<<"${cpu[$way]}" | grep . | median)"
  rate[$way]="$(awk -v n="$chapters" -v s="$s" 'BEGIN { printf "%.1f", n / s }')"
  printf '| %-9s | %9.3f | %10.0f | %8.2f |\n' "$way" "$s" "${rate[$way]}" "$c"
done
awk -v f="${rate[file]}" -v b="${rate[built-in]}" -v o="${rate[before]}" 'BEGIN {
  printf "file channel / built-in: %.2f (aim: at least 0.80): %s\n", f / b, (f / b >= 0.8) ? "met" : "NOT MET"
  printf "built-in / before channels: %.2f\n", b / o }'
