#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh             the normal build, in build/
#   scripts/test.sh --sanitize  with AddressSanitizer and UBSan, in build-sanitize/
#   scripts/test.sh --windows   cross-built for Windows, run under Wine, in build-windows/
#                               (scripts/windows/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--windows" ]; then
  shift
  exec "$root/scripts/windows/test.sh" "$@"
elif [ "${1:-}" = "--sanitize" ]; then
  "$root/scripts/setup.sh" build-sanitize -DBOOKSPIDER_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  build="$root/build-sanitize"
else
  "$root/scripts/setup.sh" build
  build="$root/build"
fi
ctest --test-dir "$build" --output-on-failure -j2
