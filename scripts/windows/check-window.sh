#!/usr/bin/env bash
# Part of scripts/package-windows.sh, run on its Xvfb display: starts the
# unzipped program under Wine, searches the demo site for 青云 and downloads
# the first hit by keyboard, saves a picture of the window with its hits, and
# checks the book against the chapter list the site serves.
# Environment: BOOKSPIDER_CHECK_DIR, BOOKSPIDER_PROGRAM_DIR, BOOKSPIDER_DEMO_PORT,
#              BOOKSPIDER_SCREENSHOT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../check_book.sh"
check=$BOOKSPIDER_CHECK_DIR
site="http://127.0.0.1:$BOOKSPIDER_DEMO_PORT/"
source "$here/wine-env.sh"

fail() {
  echo "check-window: $*" >&2
  [ -f "$check/stderr.log" ] && { echo "--- the program's standard error:" >&2; cat "$check/stderr.log" >&2; }
  exit 1
}
# The program's window alone, frame included.
window_picture() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" |
    pnmtopng >"$1"
}

program_ended() { ! kill -0 "$program" 2>/dev/null; }

mkdir -p "$check/work"
cd "$check/work"
# The books go to the check's own folder, as a reader's 保存到… would send
# them: Wine's Documents is the Unix home folder itself. The setting is taken
# away again, so that nothing else run in this Wine prefix finds it.
books=$check/work/books
settings_dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/bookdownload"
mkdir -p "$settings_dir"
printf '[books]\nfolder=%s\n' "$(winepath -w "$books" | tr '\\' /)" >"$settings_dir/bookdownload.ini"
start_wine_server
trap 'rm -f "$settings_dir/bookdownload.ini"; wineserver --kill 2>/dev/null || true' EXIT
wine "$BOOKSPIDER_PROGRAM_DIR/bookdownload.exe" 2>"$check/stderr.log" &
program=$!

wait_for 120 xdotool search --name '^小说爬虫$' || fail "the window did not appear within 120 s"
window=$(xdotool search --name '^小说爬虫$' | head -1)
echo "window $window is up"
sleep 2
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# Chinese text goes in through the clipboard, as a reader's input method would
# hand it over; the entry has the focus when the window opens.
printf '青云' | xclip -selection clipboard
xdotool key --clearmodifiers ctrl+v
sleep 0.5
xdotool key Tab space  # 搜索
sleep 4
window_picture "$check/hits.png"
cp "$check/hits.png" "$BOOKSPIDER_SCREENSHOT"
echo "saved $BOOKSPIDER_SCREENSHOT"

# The channel list, the table (its first row is current, not yet chosen),
# the row chosen, then 开始下载.
xdotool key Tab Tab space Tab space
sleep 2
xdotool key Return  # the "开始下载" box
book_file() { find "$books" -mindepth 2 -maxdepth 2 -name '*.txt' 2>/dev/null | head -1; }
has_book() { [ -n "$(book_file)" ]; }
wait_for 120 has_book || { screenshot "$check/stuck.png"; fail "no book within 120 s (see $check/stuck.png)"; }
sleep 2
xdotool key Return  # the completion box
screenshot "$check/done.png"

book=$(book_file)
check_book "$book" "$site"
# Written by the Windows program: Windows line ends.
grep -q $'\r$' "$book" || fail "the book has no Windows line ends"

# A reader closes the window: the program ends.
xdotool key --clearmodifiers alt+F4
wait_for 20 program_ended || fail "the program did not end within 20 s of its window being closed"
echo "the window closed and the program ended"
