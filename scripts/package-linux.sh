#!/usr/bin/env bash
# Builds the Debian package for readers and checks it as a reader would:
#   scripts/package-linux.sh        → dist/bookdownload_<version>_<arch>.deb
#
# The check installs packages on this machine with apt-get (as root, or
# through sudo) and removes them again:
# - a second package built the same way against the demo site (run on
#   127.0.0.1:$DEMO_PORT): installed, `bookdownload search 青云` run from the
#   terminal with no display, the window started from its menu entry under
#   Xvfb, searched and a book downloaded by keyboard and compared with the
#   site's chapters; then purged, and every file it had installed must be gone;
# - the reader's package from dist/: installed, its --version must be the
#   build's, and its search against the demo site (--site) must list the hits;
#   then purged the same way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo_port=${DEMO_PORT:-18767}
site="http://127.0.0.1:$demo_port/"
check=$root/build-package-demo/check

source "$root/scripts/install_missing.sh"
# dpkg-shlibdeps finds the package's dependencies; the rest drive and picture the window.
install_missing dpkg-dev file xvfb xauth xdotool xclip x11-apps x11-utils netpbm curl
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

fail() {
  echo "package-linux: $*" >&2
  exit 1
}

echo "== builds"
# The reader's package comes from the ordinary build (only the program
# installs anything), which the tests have built already; the demo package
# needs a build of its own, pointed at the demo site.
TARGETS="bookdownload" "$root/scripts/setup.sh" build -UBOOKSPIDER_BASE_URL >/dev/null
TARGETS="bookdownload demo_site" "$root/scripts/setup.sh" build-package-demo \
  "-DBOOKSPIDER_BASE_URL=$site" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/CMakeCache.txt")

echo "== packages"
(cd "$root/build" && cpack -G DEB >/dev/null)
rm -rf "$check" && mkdir -p "$check"
(cd "$root/build-package-demo" && cpack -G DEB -B "$check" >/dev/null)
deb=$(ls "$root/dist"/bookdownload_"$version"_*.deb)
demo_deb=$(ls "$check"/bookdownload_"$version"_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
dpkg-deb --contents "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for dependency in libqt6widgets libzip libdeflate0 libopencc1 libopencc-data; do
  grep -q "$dependency" <<<"$depends" || fail "the package does not depend on $dependency"
done

if (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null; then
  fail "port $demo_port is in use; choose another: DEMO_PORT=NNNN"
fi
"$root/build-package-demo/tests/demo_site" "$demo_port" >"$check/demo_site.log" 2>&1 &
site_pid=$!
installed=""
cleanup() {
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
  # A failed check must not leave the package on the machine.
  [ -z "$installed" ] || $sudo apt-get purge -y -qq bookdownload >/dev/null 2>&1 || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null && break
  sleep 0.1
done

# install <deb>: as a reader installs a downloaded package; the list of its files is kept.
install_package() {
  dpkg-query -W bookdownload >/dev/null 2>&1 && fail "bookdownload is installed already; remove it first"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$1" >/dev/null
  installed=yes
  dpkg -L bookdownload >"$check/files.txt"
  [ "$(command -v bookdownload)" = /usr/bin/bookdownload ] || fail "no /usr/bin/bookdownload on PATH"
}
# Purges the package and checks that none of its files (folders shared with
# other packages aside) is left.
remove_package() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq bookdownload >/dev/null
  installed=""
  dpkg-query -W bookdownload >/dev/null 2>&1 && fail "dpkg still knows bookdownload after purge"
  local path left=0
  while read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] && continue # /usr, /usr/share/icons/hicolor/…: others' too
    if [ -e "$path" ] || [ -L "$path" ]; then
      echo "left behind: $path" >&2
      left=1
    fi
  done <"$check/files.txt"
  local folder
  for folder in /usr/share/doc/bookdownload /usr/share/bookdownload; do
    [ -e "$folder" ] && { echo "left behind: $folder" >&2; left=1; }
  done
  ((left == 0)) || fail "files were left behind after purge"
  echo "purged: none of its $(wc -l <"$check/files.txt") paths is left"
}

# search_hits <program args...>: the terminal search for 青云, with no display;
# the demo site has three books of that name.
search_hits() {
  local out
  out=$(cd "$check" && env -u DISPLAY -u WAYLAND_DISPLAY "$@" search 青云)
  echo "$out"
  [ "$(grep -c $'\t'"${site}book/" <<<"$out")" -eq 3 ] || fail "expected 3 hits of 青云, got: $out"
  grep -q '^青云剑歌'$'\t' <<<"$out" || fail "青云剑歌 is not among the hits"
}

echo "== the demo package: terminal, window, removal"
install_package "$demo_deb"
grep -qx /usr/share/applications/bookdownload.desktop "$check/files.txt" || fail "no menu entry"
grep -qx /usr/share/icons/hicolor/48x48/apps/bookdownload.png "$check/files.txt" || fail "no icon"
grep -qx /usr/share/doc/bookdownload/copyright "$check/files.txt" || fail "no licence"
grep -qx /usr/share/bookdownload/channels/biquge.toml "$check/files.txt" ||
  fail "no built-in channel file in /usr/share/bookdownload/channels"
search_hits bookdownload
[ "$(bookdownload --version)" = "bookdownload $version" ] || fail "--version is not $version"
BOOKSPIDER_CHECK_DIR=$check BOOKSPIDER_DEMO_PORT=$demo_port \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  "$root/scripts/linux/check-window.sh"
remove_package
[ ! -e /usr/bin/bookdownload ] || fail "/usr/bin/bookdownload is still there"

echo "== the reader's package: version and a search against the demo site"
install_package "$deb"
[ "$(bookdownload --version)" = "bookdownload $version" ] || fail "--version is not $version"
search_hits bookdownload --site "$site"
remove_package
echo "Package: $deb"
