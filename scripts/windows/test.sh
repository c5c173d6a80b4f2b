#!/usr/bin/env bash
# Cross-builds for Windows (scripts/windows/build.sh) and runs every test under
# Wine through CTest, the window's tests on an Xvfb display.
#   scripts/windows/test.sh [--no-gui] [CTEST_ARGS...]    (build folder: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_args=()
if [ "${1:-}" = "--no-gui" ]; then
  build_args=(--no-gui)
  shift
fi
build_dir=${BOOKSPIDER_WINDOWS_BUILD:-$root/build-windows}
"$root/scripts/windows/build.sh" "${build_args[@]}" "$build_dir"

source "$root/scripts/windows/wine-env.sh"
# One Wine server for the whole run instead of one started for each test;
# it is told to end when the run ends.
start_wine_server
trap 'wineserver --kill 2>/dev/null || true' EXIT
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
  ctest --test-dir "$build_dir" --output-on-failure -j2 "$@"
