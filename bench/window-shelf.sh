#!/usr/bin/env bash
# The window's shelf as its tests drive it, on a real X display (Xvfb, the
# xcb platform): how long each of "检查更新", "全部更新" and its stop takes,
# over RUNS runs of tests/window/shelf_test.cpp, run by hand (not in CI):
#   bench/window-shelf.sh                         5 runs, the build in build/
#   RUNS=10 BUILD_DIR=/work/main/build bench/window-shelf.sh
# Prints, for each test function, the median and the slowest wall time in
# ms (Qt Test's JUnit report). The tests' site is on 127.0.0.1; their books,
# settings and documents folder are temporary folders.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${RUNS:-5}"
out="$here/out/window-shelf"
program="$build/tests/window/gui_shelf_test"
[[ -x "$program" ]] || { echo "$program is missing: build the target gui_shelf_test" >&2; exit 1; }
source "$here/common.sh"
require_tools xvfb-run timeout
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

for ((run = 1; run <= runs; ++run)); do
  QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_DATA_DIRS="$home" \
    timeout 300 xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
    "$program" -o "$out/run-$run.xml,junitxml" >"$out/run-$run.log" 2>&1 ||
    { echo "run $run failed:" >&2; tail -20 "$out/run-$run.log" >&2; exit 1; }
done

# <testcase name="..." ... time="0.123"> lines: median and slowest per function.
echo "function	median ms	slowest ms	(runs: $runs)"
cat "$out"/run-*.xml |
  sed -n 's/.*<testcase name="\([^"]*\)".*time="\([0-9.]*\)".*/\1	\2/p' |
  grep -v -e '^initTestCase' -e '^cleanupTestCase' |
  sort -t$'\t' -k1,1 -k2,2n |
  awk -F'\t' '
    { times[$1] = times[$1] " " $2 * 1000; n[$1]++ }
    END {
      for (f in times) {
        split(substr(times[f], 2), t, " ")
        printf "%s\t%.0f\t%.0f\n", f, t[int((n[f] + 1) / 2)], t[n[f]]
      }
    }' | sort
