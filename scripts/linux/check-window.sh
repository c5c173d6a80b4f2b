#!/usr/bin/env bash
# Part of scripts/package-linux.sh, run on its Xvfb display: starts the
# installed program as its menu entry does, searches the demo site for 青云
# and downloads the first hit by keyboard, saves pictures of the window, and
# checks the book against the chapter list the site serves.
# Environment: BOOKSPIDER_CHECK_DIR, BOOKSPIDER_DEMO_PORT
set -euo pipefail
source "$(dirname "$0")/../check_book.sh"
check=$BOOKSPIDER_CHECK_DIR
site="http://127.0.0.1:$BOOKSPIDER_DEMO_PORT/"
entry=/usr/share/applications/bookdownload.desktop

fail() {
  echo "check-window: $*" >&2
  [ -f "$check/window.log" ] && { echo "--- the program's output:" >&2; cat "$check/window.log" >&2; }
  exit 1
}
program_ended() { ! kill -0 "$program" 2>/dev/null; }

# The command of the menu entry, as a desktop's launcher runs it.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "$entry has no Exec line"
grep -qx 'Icon=bookdownload' "$entry" || fail "$entry names another icon"

rm -rf "$check/work" && mkdir -p "$check/work"
cd "$check/work"
# Books land in 小说 in the documents folder of a home of the check's own.
QT_QPA_PLATFORM=xcb HOME="$check/work" XDG_CONFIG_HOME="$check/work/.config" \
  $exec_line >"$check/window.log" 2>&1 &
program=$!
cleanup() { kill "$program" 2>/dev/null || true; }
trap cleanup EXIT

wait_for 30 xdotool search --name '^小说爬虫$' || fail "the window did not appear within 30 s"
window=$(xdotool search --name '^小说爬虫$' | head -1)
echo "window $window is up"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true

# Chinese text goes in through the clipboard, as an input method would hand
# it over; the entry has the focus when the window opens.
printf '青云' | xclip -selection clipboard
xdotool key --clearmodifiers ctrl+v
sleep 0.5
xdotool key Tab space # 搜索
sleep 2
screenshot "$check/hits.png"

# The channel list, the table (its first row is current, not yet chosen),
# the row chosen, then 开始下载.
xdotool key Tab Tab space Tab space
sleep 1
xdotool key Return # the "开始下载" box
book_file() { find "$check/work/Documents/小说" -mindepth 2 -maxdepth 2 -name '*.txt' 2>/dev/null | head -1; }
has_book() { [ -n "$(book_file)" ]; }
wait_for 60 has_book || { screenshot "$check/stuck.png"; fail "no book within 60 s (see $check/stuck.png)"; }
sleep 1
screenshot "$check/done.png"
xdotool key Return # the completion box

book=$(book_file)
check_book "$book" "$site"

# The window's icon, as a window manager reads it for the title bar and the
# task switcher (Qt passes the sizes below 256 px on).
icon_sizes=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
for size in 16 32 48 128; do
  grep -q "Icon ($size x $size)" <<<"$icon_sizes" || fail "the window has no $size px icon (has: $icon_sizes)"
done
echo "window icon: $icon_sizes"

# A bare Xvfb display has no window manager to ask the window to close (the
# Windows check and the window's tests close it); a session's end sends TERM.
kill -TERM "$program"
wait_for 20 program_ended || fail "the program did not end within 20 s of SIGTERM"
echo "the program ended"
