#!/usr/bin/env bash
# Shows the window on a virtual X display (Xvfb), against the demo site, and
# saves pictures of it:
#   scripts/screenshot.sh                       both pictures below
#   scripts/screenshot.sh OUTPUT.png [TITLE]    the hits of a search (default docs/screenshot.png, 青云)
#   scripts/screenshot.sh --download [OUTPUT.png [TITLE]]
#                                               mid-download (default docs/screenshot-download.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh" build

# picture [--download] OUTPUT TITLE
picture() {
  local mode=()
  if [ "$1" = --download ]; then mode=(--download); shift; fi
  local output
  output=$(realpath -m "$1")
  mkdir -p "$(dirname "$output")"
  # The X11 platform, not offscreen: the point is to see what a real display shows.
  QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
    "$root/build/tests/gui/bookdownload_screenshot" "${mode[@]}" "$output" "$2"
  echo "Saved $output"
}

case "${1:-}" in
  "")
    picture "$root/docs/screenshot.png" 青云
    picture --download "$root/docs/screenshot-download.png" 青云
    ;;
  --download) picture --download "${2:-$root/docs/screenshot-download.png}" "${3:-青云}" ;;
  *) picture "$1" "${2:-青云}" ;;
esac
