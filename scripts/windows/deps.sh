#!/usr/bin/env bash
# Builds the Windows dependencies from Debian's source packages with the
# MinGW-w64 cross compiler, each into its own cached prefix:
#   $BOOKSPIDER_WINDOWS_CACHE/<package>-<version>     (default /var/cache/bookspider-windows)
# A prefix that holds a finished build of the same recipe is kept, so a machine
# that built them once skips this step. Prints the prefixes, one a line, last.
#   scripts/windows/deps.sh [--no-qt]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${BOOKSPIDER_WINDOWS_CACHE:-/var/cache/bookspider-windows}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
with_qt=1
[ "${1:-}" = "--no-qt" ] && with_qt=0

"$root/scripts/windows/packages.sh"
mkdir -p "$cache"
log() { echo "[deps] $*" >&2; }

# --- source packages through a private apt configuration --------------------
# The deb-src entries are derived from this machine's own apt sources (same
# addresses and suites), so nothing here names a mirror. The system's apt
# configuration is left as it is.
apt_dir=$cache/apt
apt_opts=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User=root
)
derive_deb_src() {
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
  done
}
apt_ready=0
apt_update() {
  ((apt_ready)) && return
  derive_deb_src
  # A source list that offers no sources (a vendor's binary-only repository)
  # fails its own index only; what matters is that the packages below are found.
  apt-get "${apt_opts[@]}" -qq update || log "some deb-src indices could not be read"
  apt_ready=1
}
source_versions() { # package -> the versions the deb-src indices offer, newest first
  apt_update
  apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -Vru
}
fetch_source() { # package version dir -> unpacked source tree in dir/src
  local work=$3/fetch
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get "${apt_opts[@]}" -qq source "$1=$2" >&2) || return 1
  local tree
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$tree" ] || return 1
  mv "$tree" "$3/src"
  rm -rf "$work"
}

fetch_binary() { # binary-package version dir -> the package's files in dir/src
  local work=$3/fetch
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get -o APT::Sandbox::User=root -qq download "$1=$2" >&2) || return 1
  dpkg-deb -x "$work"/*.deb "$3/src"
  rm -rf "$work"
}

# build <package> <recipe-revision> <recipe function> [<binary package>]:
# builds into the package's versioned prefix unless a finished build of this
# recipe is there. The newest version whose source can be fetched is taken
# (an index may list an update its mirror does not serve). A header-only
# library may name its binary -dev package, whose headers are its source's,
# for a mirror that serves the source's description but not its archives.
prefixes=()
build() {
  local package=$1 recipe=$2 fn=$3 binary=${4:-}
  local versions version dir
  mapfile -t versions < <(source_versions "$package")
  ((${#versions[@]})) || { log "no source package $package (are the deb-src indices there?)"; exit 1; }
  for version in "${versions[@]}"; do
    dir=$cache/$package-${version#*:} # no epoch colon: prefixes go into ':'-separated lists
    if [ -f "$dir/.built-$recipe" ]; then
      log "$package $version: cached in $dir"
      prefixes+=("$dir/prefix")
      return
    fi
    rm -rf "$dir" && mkdir -p "$dir"
    if fetch_source "$package" "$version" "$dir" >"$dir.log" 2>&1; then
      break
    fi
    if [ -n "$binary" ] && fetch_binary "$binary" "$version" "$dir" >>"$dir.log" 2>&1; then
      log "$package $version: source not available, taking the headers of $binary"
      break
    fi
    log "$package $version: source not available, trying an older version"
    rm -rf "$dir"
    dir=""
  done
  [ -n "$dir" ] || { log "no version of $package could be fetched"; exit 1; }
  log "$package $version: building (log: $dir.log)"
  local start=$SECONDS
  local status=0
  set +e # so that -e holds inside the recipe's subshell
  (set -e && cd "$dir" && "$fn" "$dir/src" "$dir/prefix") >>"$dir.log" 2>&1
  status=$?
  set -e
  if ((status)); then
    log "$package failed; last lines of $dir.log:"
    tail -30 "$dir.log" >&2
    exit 1
  fi
  rm -rf "$dir/src" "$dir/build"
  touch "$dir/.built-$recipe"
  log "$package built in $((SECONDS - start)) s"
  prefixes+=("$dir/prefix")
}

cmake_cross() { # src prefix extra-args...
  local src=$1 prefix=$2
  shift 2
  # No debugging information: the toolchain's DWARF serves the program's own
  # stack traces, and would make Qt's build a fifth slower and its links far
  # larger.
  cmake -S "$src" -B "$(dirname "$prefix")/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-g0 -DCMAKE_CXX_FLAGS=-g0 \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBOOKSPIDER_WINDOWS_PREFIXES="${prefixes[*]:-}" "$@"
  cmake --build "$(dirname "$prefix")/build" -j"$jobs"
  cmake --install "$(dirname "$prefix")/build"
}

# --- recipes ------------------------------------------------------------------
recipe_zlib() {
  # The static library alone (Debian's source drops the Windows resource file
  # its CMake build wants for the DLL).
  local src=$1 prefix=$2 objects=()
  mkdir -p "$prefix/lib" "$prefix/include" obj
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$file.c" -o "obj/$file.o"
    objects+=("obj/$file.o")
  done
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libz.a" "${objects[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
}

recipe_libxml2() {
  cmake_cross "$1" "$2" -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF
  # FindLibXml2 passes -DLIBXML_STATIC on only when pkg-config resolves the .pc
  # file, and that needs an absolute prefix (else: undefined __imp_htmlReadMemory).
  sed -i "s|^prefix=.*|prefix=$2|" "$2"/lib/pkgconfig/libxml-2.0.pc
}

recipe_curl() {
  cmake_cross "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF \
    -DCURL_ZLIB=ON -DZLIB_LIBRARY="${prefixes[0]}/lib/libz.a" -DZLIB_INCLUDE_DIR="${prefixes[0]}/include"
}

recipe_googletest() {
  cmake_cross "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

recipe_httplib() {
  # Split into declarations and a compiled library, as Debian builds it
  # (split.py's cut, without Python): the single header defines its classes'
  # virtual functions inline, so every file that includes it compiled all of
  # the server and client, some 10 s each with MinGW.
  local src=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  awk -v header="$prefix/include/httplib.h" -v body=httplib.cc '
    BEGIN {
      border = "// "
      for (i = 0; i < 76; i++) border = border "-"
      print "#include \"httplib.h\"\nnamespace httplib {" >body
    }
    index($0, border) { inside = !inside; next }
    inside { gsub(/inline /, ""); print >body; next }
    { print >header }
    END { print "} // namespace httplib" >body }
  ' "${src}/httplib.h"
  grep -q '^#include "httplib.h"' httplib.cc && [ "$(wc -l <httplib.cc)" -gt 1000 ]
  # The tests' loopback servers take bursts of hundreds of connects; on
  # Windows a second listen call cannot raise the first one's backlog.
  # NDEBUG as in the release builds that compiled the header: its asserts
  # stop a server whose content provider writes less than it offered.
  x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -g0 -DNDEBUG \
    -DCPPHTTPLIB_LISTEN_BACKLOG=SOMAXCONN -I"$prefix/include" -c httplib.cc -o httplib.o
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libcpp-httplib.a" httplib.o
  local version
  version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$src/httplib.h")
  cat >"$2/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$2
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library
Version: $version
Cflags: -I\${includedir}
Libs: -L\${libdir} -lcpp-httplib -lws2_32
PC
}

recipe_pcre2() {
  # The static 8-bit library alone: no JIT, no 16- or 32-bit or POSIX
  # library, no pcre2grep, tests or documentation. -O1 builds in half the
  # time of -O2; the patterns only ever run over a chapter's lines.
  local src=$1 prefix=$2 build
  build=$(dirname "$prefix")/build
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g0 "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
    -DPCRE2_SHOW_REPORT=OFF
  cmake --build "$build" -j"$jobs" --target pcre2-8-static
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$build/libpcre2-8.a" "$prefix/lib/"
  cp "$build/pcre2.h" "$prefix/include/"
  # Users of the static library need PCRE2_STATIC, or its functions are
  # taken for DLL imports (undefined __imp_pcre2_compile_8); its own .pc
  # leaves it out. An absolute prefix, as for libxml2.
  sed -e "s|^prefix=.*|prefix=$prefix|" -e 's|^Cflags:.*|Cflags: -I${includedir} -DPCRE2_STATIC|' \
    "$build/libpcre2-8.pc" >"$prefix/lib/pkgconfig/libpcre2-8.pc"
}

recipe_tomlplusplus() {
  # Header-only: the headers, and a .pc naming their folder. They sit under
  # include/ in the source and under usr/include/ in the -dev package.
  local src=$1 prefix=$2 headers=$1/include/toml++
  [ -d "$headers" ] || headers=$1/usr/include/toml++
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r "$headers" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define TOML_LIB_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\).*/\2/p' \
    "$headers/impl/version.h" | paste -sd.)
  cat >"$2/lib/pkgconfig/tomlplusplus.pc" <<PC
prefix=$2
includedir=\${prefix}/include

Name: tomlplusplus
Description: TOML config file parser and serializer for C++ (header only)
Version: $version
Cflags: -I\${includedir}
PC
}

recipe_qt() {
  local src=$1
  # Debian's +dfsg source drops the Wacom tablet headers; Wine's LGPL copies
  # serve, with the two macros only Wine's own headers define.
  local wintab=$src/src/3rdparty/wintab
  mkdir -p "$wintab"
  cp /usr/include/wine/wine/windows/wintab.h /usr/include/wine/wine/windows/pktdef.h "$wintab/"
  cat - "$wintab/wintab.h" >"$wintab/wintab.h.new" <<'H'
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(name) name##W
#  else
#    define WINELIB_NAME_AW(name) name##A
#  endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#  define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
/* Wacom's header names the calling convention API; Qt uses that name. */
#ifndef API
#  define API WINAPI
#endif
H
  mv "$wintab/wintab.h.new" "$wintab/wintab.h"
  # Without Direct2D, Qt's own font code leaves out the DirectWrite font
  # database; the platform plugin still names it.
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # Without OpenGL the window code still names an OpenGL-only member.
  sed -i '/isSoftwareGl()$/,/^}/ s/#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
  cmake_cross "$src" "$2" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_openssl=OFF -DFEATURE_icu=OFF -DFEATURE_testlib=ON \
    -DFEATURE_widgets=ON -DFEATURE_gui=ON -DFEATURE_sql_sqlite=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF -DFEATURE_jpeg=OFF \
    "${qt_unused_features[@]}"
}
# Parts of Qt the program never uses, left out of the build to save CI time:
# the second Windows platform plugin (Direct2D), and widgets, dialogs and
# document formats no window of the program shows or writes.
qt_unused_features=()
for feature in direct2d graphicsview mdiarea calendarwidget datetimeedit undoview wizard \
  colordialog fontdialog pdf textodfwriter textmarkdownreader textmarkdownwriter; do
  qt_unused_features+=("-DFEATURE_$feature=OFF")
done

build zlib 1 recipe_zlib
build libxml2 1 recipe_libxml2
build curl 1 recipe_curl
build googletest 1 recipe_googletest
build cpp-httplib 3 recipe_httplib
build pcre2 1 recipe_pcre2
build tomlplusplus 1 recipe_tomlplusplus libtomlplusplus-dev
((with_qt)) && build qt6-base 2 recipe_qt

printf '%s\n' "${prefixes[@]}"
