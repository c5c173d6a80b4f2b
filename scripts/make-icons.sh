#!/usr/bin/env bash
# Draws the program's icon from icons/bookdownload.svg: PNGs of the sizes the
# desktop and Windows ask for (icons/png/<size>.png) and the Windows icon
# (icons/bookdownload.ico). Their output is checked in; run this after
# changing the SVG.
#   scripts/make-icons.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/install_missing.sh"
install_missing librsvg2-bin icoutils

icons=$root/icons
sizes=(16 24 32 48 64 128 256)
mkdir -p "$icons/png"
pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" "$icons/bookdownload.svg" -o "$icons/png/$size.png"
  pngs+=("$icons/png/$size.png")
done
# 256 px stored as PNG inside the .ico, as Windows Vista and later read it.
icotool --create --output "$icons/bookdownload.ico" \
  "${pngs[@]:0:${#pngs[@]}-1}" --raw="$icons/png/256.png"
echo "Made $icons/bookdownload.ico and ${#sizes[@]} PNGs in $icons/png"
