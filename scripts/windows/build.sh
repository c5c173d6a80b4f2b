#!/usr/bin/env bash
# Cross-builds the project for 64-bit Windows (MinGW-w64, posix threads) with
# its dependencies from Debian's source packages (scripts/windows/deps.sh).
#   scripts/windows/build.sh [--no-gui] [BUILD_DIR [CMAKE_ARGS...]]   default BUILD_DIR: build-windows
# --no-gui: the library and its tests only, without building Qt.
# Leaves in BUILD_DIR/windows-env the variables the test and package scripts use.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
gui=ON
deps_args=()
if [ "${1:-}" = "--no-gui" ]; then
  gui=OFF
  deps_args=(--no-qt)
  shift
fi
build_dir=${1:-$root/build-windows}
shift || true

mapfile -t prefixes < <("$root/scripts/windows/deps.sh" "${deps_args[@]}")
qt_prefix=""
opencc_tables=""  # OpenCC's phrase tables, which the zip ships beside the program
for prefix in "${prefixes[@]}"; do
  [ -f "$prefix/bin/Qt6Core.dll" ] && qt_prefix=$prefix
  [ -f "$prefix/share/opencc/s2t.json" ] && opencc_tables=$prefix/share/opencc
done
if [ $gui = ON ] && [ -z "$qt_prefix" ]; then
  echo "build.sh: no cross-built Qt among: ${prefixes[*]}" >&2
  exit 1
fi
# Qt's DLLs, and the compiler's runtime DLLs they need (the programs
# themselves are linked static).
runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_dir=$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
dll_path="${qt_prefix:+$qt_prefix/bin:}$runtime_dir:$pthread_dir"

mkdir -p "$build_dir"
cat >"$build_dir/windows-env" <<ENV
qt_prefix='$qt_prefix'
opencc_tables='$opencc_tables'
dll_path='$dll_path'
ENV

# pkg-config is asked again at each configure: CMake would keep its first
# answers, which name a dependency's prefix or recipe before a new build of it.
cmake -S "$root" -B "$build_dir" -G Ninja -U '__pkg_config_checked_*' \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOOKSPIDER_BUILD_GUI=$gui \
  "-DBOOKSPIDER_WINDOWS_PREFIXES=$(IFS=';' && echo "${prefixes[*]}")" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$root/scripts/windows/wine-run.sh;--dll-path;$dll_path" \
  "$@"
cmake --build "$build_dir" -j"${JOBS:-2}"
