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
  openssl                          # checks OpenCC's source from npm against its checksum
  qt6-base-dev qt6-base-dev-tools  # host moc/rcc/uic of the version Qt is cross-built at
  qt6-translations-l10n            # Qt's Chinese texts, shipped beside the program
)
source "$(dirname "$0")/../install_missing.sh"
# npm fetches OpenCC's source (scripts/windows/deps.sh). Debian's npm only
# where there is none: a Node.js from elsewhere brings its own.
command -v npm >/dev/null || packages+=(npm)
install_missing "${packages[@]}"
