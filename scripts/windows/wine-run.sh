#!/usr/bin/env bash
# Runs a Windows program under Wine (settings: wine-env.sh). CMake's emulator
# for the cross-build, so ctest runs the tests through it.
#   scripts/windows/wine-run.sh [--dll-path DIR:DIR...] PROGRAM.exe [ARGS...]
# --dll-path: folders searched for DLLs (Qt's, the compiler's runtime).
set -euo pipefail
dll_path=""
if [ "${1:-}" = "--dll-path" ]; then
  dll_path=$2
  shift 2
fi
source "$(dirname "$0")/wine-env.sh"
if [ -n "$dll_path" ]; then
  windows_path=""
  IFS=: read -r -a folders <<<"$dll_path"
  for folder in "${folders[@]}"; do
    windows_path+="Z:${folder//\//\\};"
  done
  export WINEPATH="${windows_path%;}${WINEPATH:+;$WINEPATH}"
fi
exec wine "$@"
