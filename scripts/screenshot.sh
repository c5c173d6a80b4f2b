#!/usr/bin/env bash
# Shows the window on a virtual X display (Xvfb), against the demo site,
# searches for a title and saves a picture of the window with its hits.
#   scripts/screenshot.sh [OUTPUT.png [TITLE]]      default: docs/screenshot.png, 青云
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/screenshot.png}")
title=${2:-青云}

"$root/scripts/setup.sh" build
mkdir -p "$(dirname "$output")"
# The X11 platform, not offscreen: the point is to see what a real display shows.
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  "$root/build/tests/gui/bookdownload_screenshot" "$output" "$title"
echo "Saved $output"
