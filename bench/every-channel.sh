#!/usr/bin/env bash
# One search of every channel at once over ten loopback search sites, nine
# answering after 0.1 to 1.7 s and one never (bench_every_channel_search):
# when each answer came, how soon after the slowest answering channel its
# hits were in the table, and when the silent one was named.
#   bench/every-channel.sh [DEADLINE_MS]     default 5000
#   BUILD=0 bench/every-channel.sh           reuse the program built last time
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="${BUILD_DIR:-$root/build-b}"
mkdir -p "$out"
source "$here/common.sh"
require_tools cmake timeout
build_bench_programs bench_every_channel_search
timeout 120 "$build/bench/bench_every_channel_search" "${1:-5000}"
