#!/usr/bin/env bash
# Builds the Windows zip for readers and checks that it works:
#   scripts/package-windows.sh        → dist/bookdownload-windows-x64.zip
#
# The zip holds bookdownload.exe (the window), bookdownload.com (the same
# program for the console: cmd runs it for `bookdownload`, waits for it and gets
# its exit status), the Qt DLLs and plugins they load, the compiler's runtime
# DLLs that Qt's DLLs need, channels/biquge.toml, OpenCC's phrase tables in
# opencc/ and 说明.txt. The check first runs
# `bookdownload search 青云` and `bookdownload --version` from a console. It packs a
# second copy of the program, built against the demo site (run natively on
# 127.0.0.1:$DEMO_PORT), in the same way, unzips it into a scratch folder,
# starts it under Wine on an Xvfb display, searches for 青云 and downloads the
# first hit by keyboard, as a reader would, and compares the book with the
# chapters the site serves. The window with its hits is saved to
# docs/screenshot-windows.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo_port=${DEMO_PORT:-18766}
dist=$root/dist
zip_name=bookdownload-windows-x64.zip

# Drives the window and takes its picture; packs and checks the zip.
source "$root/scripts/install_missing.sh"
install_missing xdotool xclip x11-apps netpbm zip unzip curl

echo "== builds"
"$root/scripts/windows/build.sh" "$root/build-windows-dist" -DBUILD_TESTING=OFF
"$root/scripts/windows/build.sh" "$root/build-windows-demo" -DBUILD_TESTING=OFF \
  "-DBOOKSPIDER_BASE_URL=http://127.0.0.1:$demo_port/"
"$root/scripts/setup.sh" build >/dev/null  # the native demo site

# pack <build folder> <zip path>: the program folder, zipped.
pack() {
  local build=$1 zip_path=$2
  local qt_prefix opencc_tables dll_path
  source "$build/windows-env"
  local stage
  stage=$(mktemp -d)
  local folder=$stage/小说爬虫
  mkdir -p "$folder/platforms" "$folder/styles" "$folder/channels"
  cp "$build/bookdownload/bookdownload.exe" "$build/bookdownload/bookdownload.com" "$folder/"
  # The built-in site's channel file, the example a reader starts from; the
  # program reads the channels folder beside it.
  cp "$root/channels/biquge.toml" "$folder/channels/"
  # OpenCC's phrase tables for 简体 / 繁體: the program takes the opencc
  # folder beside it.
  cp -r "$opencc_tables" "$folder/opencc"
  # Qt's own texts (OK, Cancel, the folder dialog) in Chinese: the program
  # takes the translations folder beside it.
  mkdir -p "$folder/translations"
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm \
    "$folder/translations/"
  x86_64-w64-mingw32-strip "$folder/bookdownload.exe" "$folder/bookdownload.com"
  local dll
  for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt_prefix/bin/$dll.dll" "$folder/"; done
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")" "$folder/"
  done
  # Qt looks for plugins in these folders beside the program.
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
  cp "$qt_prefix"/plugins/styles/*.dll "$folder/styles/" 2>/dev/null || rmdir "$folder/styles"
  # Notepad and every editor read UTF-8 with a byte order mark; Windows line ends.
  # Debugging sections are no use to a reader: the compiler's runtime alone carries 20 MB.
  find "$folder" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  printf '\xef\xbb\xbf' >"$folder/说明.txt"
  sed 's/$/\r/' "$root/scripts/windows/readme-zh.txt" >>"$folder/说明.txt"
  rm -f "$zip_path"
  (cd "$stage" && zip -qr "$zip_path" 小说爬虫)
  rm -rf "$stage"
}

echo "== zip"
mkdir -p "$dist"
pack "$root/build-windows-dist" "$dist/$zip_name"
unzip -l "$dist/$zip_name"

echo "== check: the zipped program against the demo site"
check=$root/build-windows-demo/package-check
rm -rf "$check" && mkdir -p "$check"
pack "$root/build-windows-demo" "$check/demo.zip"
(cd "$check" && unzip -q demo.zip)
program_dir=$check/小说爬虫
# The same files as the reader's zip, the program aside.
diff <(cd "$check" && unzip -Z1 demo.zip | sort) <(unzip -Z1 "$dist/$zip_name" | sort)

if (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null; then
  echo "package-windows.sh: port $demo_port is in use; choose another: DEMO_PORT=NNNN" >&2
  exit 1
fi
"$root/build/tests/demo_site" "$demo_port" >"$check/demo_site.log" 2>&1 &
site_pid=$!
cleanup() {
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null && break
  sleep 0.1
done

echo "== check: the console program"
source "$root/scripts/windows/wine-env.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build-windows-demo/CMakeCache.txt")
start_wine_server
# Through cmd, as a reader types it in a console: `bookdownload` is the .com.
# No display; Wine reads the Chinese arguments in the locale's UTF-8.
console_run() {
  (cd "$program_dir" && env -u DISPLAY LC_ALL=C.UTF-8 timeout 120 wine cmd /c bookdownload "$@" \
    </dev/null) | tr -d '\r'
}
got=$(console_run --version)
[ "$got" = "bookdownload $version" ] || { echo "package-windows.sh: --version said: $got" >&2; exit 1; }
hits=$(console_run search 青云)
echo "$hits"
if [ "$(grep -c $'\t'"http://127.0.0.1:$demo_port/book/" <<<"$hits")" -ne 3 ] ||
  ! grep -q '^青云剑歌'$'\t' <<<"$hits"; then
  echo "package-windows.sh: expected the three hits of 青云 from the console program" >&2
  exit 1
fi
# cmd passes the program's exit status on: 2 for a command it does not know.
set +e
(cd "$program_dir" && env -u DISPLAY LC_ALL=C.UTF-8 timeout 120 wine cmd /c bookdownload frobnicate \
  </dev/null >/dev/null 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || { echo "package-windows.sh: a bad command ended with $status, not 2" >&2; exit 1; }
wineserver --kill 2>/dev/null || true

# The Wine side runs on its own X display; the script drives it from there.
BOOKSPIDER_CHECK_DIR=$check BOOKSPIDER_PROGRAM_DIR=$program_dir BOOKSPIDER_DEMO_PORT=$demo_port \
BOOKSPIDER_SCREENSHOT=$root/docs/screenshot-windows.png \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  "$root/scripts/windows/check-window.sh"
echo "Zip: $dist/$zip_name"
