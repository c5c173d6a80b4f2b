#!/usr/bin/env bash
# Installs what the project needs on Debian or Ubuntu (apt-get, as root or
# through sudo), then configures and builds.
#   scripts/setup.sh [BUILD_DIR [CMAKE_ARGS...]]     default BUILD_DIR: build
# TARGETS="a b" builds those targets only (default: everything).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
shift || true

packages=(
  cmake g++ make pkg-config
  libcurl4-openssl-dev libxml2-dev libgtest-dev libgmock-dev libcpp-httplib-dev qt6-base-dev
  libpcre2-dev libtomlplusplus-dev  # a channel's lines to drop; channel files
  nlohmann-json3-dev                # book sources and JSON search answers
  libzip-dev libdeflate-dev libopencc-dev epubcheck  # EPUB books, and the check of them; 简繁 conversion
  qt6-translations-l10n   # Qt's own buttons and menus in Chinese
  qt6-base-private-dev    # the GUI tests queue input as a display server does
  curl nginx              # the benchmark's real server and its reference client
  xvfb xauth              # a display for the screenshot
  iproute2                # `ip netns`: the tests' network link between two namespaces
)
source "$root/scripts/install_missing.sh"
install_missing "${packages[@]}"

cd "$root"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
targets=()
[ -n "${TARGETS:-}" ] && read -r -a targets <<<"--target $TARGETS"
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
