#!/usr/bin/env bash
# Installs the Windows cross-build's binary packages from Debian when missing:
# the MinGW-w64 compiler (posix threads), Wine, Xvfb, and the tools that fetch
# and build the dependencies' source packages.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 libwine-dev          # runs the tests; Wine's wintab.h serves Qt's build
  xvfb xauth                       # a display for the window's tests under Wine
  dpkg-dev cmake ninja-build pkg-config zip unzip
  qt6-base-dev qt6-base-dev-tools  # host moc/rcc/uic of the version Qt is cross-built at
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ! fc-list :lang=zh 2>/dev/null | grep -q .; then
  missing+=(fonts-noto-cjk)
fi
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || {
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  }
fi
