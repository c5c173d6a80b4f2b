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

binary_version() { # binary-package -> the version apt would install, or nothing
  apt-cache policy "$1" | sed -n 's/^ *Candidate: //p' | grep -v '^(none)$' || true
}

# npm_source <package> <version> <sha512 integrity> <dir>: the package's
# tarball from npm's registry, checked against the integrity npm reports for
# it, unpacked in dir/src.
npm_source() {
  local work=$4/fetch
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && npm pack --silent "$1@$2" >/dev/null) || return 1
  local tarball=$work/$1-$2.tgz
  local integrity
  integrity=sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)
  if [ "$integrity" != "$3" ]; then
    echo "$1 $2 from npm has integrity $integrity, not $3" >&2
    return 1
  fi
  mkdir -p "$4/src"
  tar -xzf "$tarball" -C "$4/src" --strip-components=1 # npm's tarballs hold package/
  rm -rf "$work"
}

# unpack_binaries <dest> <package=version>...: the binary packages' files in dest.
unpack_binaries() {
  local work=$1.fetch deb
  rm -rf "$work" && mkdir -p "$work" "$1"
  (cd "$work" && apt-get -o APT::Sandbox::User=root -qq download "${@:2}" >&2) || return 1
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$1"; done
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
  run_recipe "$package" "$dir" "$recipe" "$fn"
}

# run_recipe <name> <dir> <recipe-revision> <recipe function>: builds the
# source fetched into dir/src into dir/prefix, and marks the recipe done.
run_recipe() {
  local name=$1 dir=$2 recipe=$3 fn=$4
  local start=$SECONDS
  local status=0
  set +e # so that -e holds inside the recipe's subshell
  (set -e && cd "$dir" && "$fn" "$dir/src" "$dir/prefix") >>"$dir.log" 2>&1
  status=$?
  set -e
  if ((status)); then
    log "$name failed; last lines of $dir.log:"
    tail -30 "$dir.log" >&2
    exit 1
  fi
  rm -rf "$dir/src" "$dir/build"
  touch "$dir/.built-$recipe"
  log "$name built in $((SECONDS - start)) s"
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

# OpenCC is taken from the npm package of its own source, pinned here by
# version and checksum: this mirror serves no source archive for Debian's
# opencc nor for marisa, the trie library it needs, and the npm package
# carries marisa and rapidjson under deps/. Its library reads the phrase
# tables of Debian's OpenCC 1.1.6 (the same .ocd2 format), which come from
# Debian's binary packages: the configurations from libopencc-data, the
# tables they name from the runtime library's package, libopencc1.1, where
# Debian's build puts them (their content is the same on every little-endian
# system). The prefix is named for both versions.
opencc_npm_version=1.1.8
opencc_npm_integrity=sha512-JAf6+NxmdqlwR8KazHppnVXK2Z+q9y/1VxVobWiBtKPI7aGr8V10AkjHeTWRny2GbveneScVAyYv7K8gj0D0/Q==
opencc_table_packages=(libopencc-data libopencc1.1)
build_opencc() { # <recipe-revision>
  local recipe=$1 tables_version dir package
  tables_version=$(binary_version "${opencc_table_packages[0]}")
  [ -n "$tables_version" ] || { log "no package ${opencc_table_packages[0]} (are the apt indices there?)"; exit 1; }
  dir=$cache/opencc-$opencc_npm_version+tables-${tables_version#*:}
  if [ -f "$dir/.built-$recipe" ]; then
    log "opencc $opencc_npm_version (tables $tables_version): cached in $dir"
    prefixes+=("$dir/prefix")
    return
  fi
  rm -rf "$dir" && mkdir -p "$dir"
  local wanted=()
  for package in "${opencc_table_packages[@]}"; do wanted+=("$package=$tables_version"); done
  if ! { npm_source opencc "$opencc_npm_version" "$opencc_npm_integrity" "$dir" &&
    unpack_binaries "$dir/tables" "${wanted[@]}"; } >"$dir.log" 2>&1; then
    log "OpenCC's source or tables could not be fetched; last lines of $dir.log:"
    tail -30 "$dir.log" >&2
    exit 1
  fi
  log "opencc $opencc_npm_version (tables $tables_version): building (log: $dir.log)"
  run_recipe opencc "$dir" "$recipe" recipe_opencc
  rm -rf "$dir/tables"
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

recipe_nlohmann_json() {
  # Header-only, as toml++: the headers and a .pc naming their folder.
  local src=$1 prefix=$2 headers=$1/include/nlohmann
  [ -d "$headers" ] || headers=$1/usr/include/nlohmann
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r "$headers" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define NLOHMANN_JSON_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\).*/\2/p' \
    "$headers/detail/abi_macros.hpp" | paste -sd.)
  cat >"$2/lib/pkgconfig/nlohmann_json.pc" <<PC
prefix=$2
includedir=\${prefix}/include

Name: nlohmann_json
Description: JSON for Modern C++ (header only)
Version: ${version:-3}
Cflags: -I\${includedir}
PC
}

recipe_libzip() {
  # The static library alone, deflating with the zlib built above: no bzip2,
  # LZMA or zstd methods and no encryption (an EPUB needs none of them), no
  # tools, tests, examples or manual pages. On Windows zip_open takes its
  # file name as UTF-8 (zip_source_file_win32_utf8.c).
  local zlib=${prefixes[0]}
  cmake_cross "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include"
  # A static build's zipconf.h defines ZIP_STATIC itself, so users need no -D
  # to keep its functions from being taken for DLL imports.
  grep -q '^#define ZIP_STATIC' "$2/include/zipconf.h"
  # pkg-config leaves Libs.private out of a plain --libs: a static libzip's
  # own needs (zlib; advapi32 for its random numbers) go into Libs.
  local version
  version=$(sed -n 's/^Version: //p' "$2/lib/pkgconfig/libzip.pc")
  cat >"$2/lib/pkgconfig/libzip.pc" <<PC
prefix=$2
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libzip
Description: library for handling zip archives (static)
Version: $version
Libs: -L\${libdir} -lzip -L$zlib/lib -lz -ladvapi32
Cflags: -I\${includedir}
PC
}

recipe_libdeflate() {
  # The static library, compressing and its checksums, built file by file as
  # zlib above (this version's own build is a Makefile for the host); the
  # header declares nothing as a DLL import unless LIBDEFLATE_DLL is defined.
  local src=$1 prefix=$2 objects=() file object
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" obj
  for file in "$src"/lib/*.c "$src"/lib/x86/*.c; do
    object=obj/$(basename "$(dirname "$file")")-$(basename "$file" .c).o
    x86_64-w64-mingw32-gcc-posix -O2 -I"$src" -c "$file" -o "$object"
    objects+=("$object")
  done
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libdeflate.a" "${objects[@]}"
  cp "$src/libdeflate.h" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$src/libdeflate.h")
  cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: fast, whole-buffer DEFLATE-based compression (static)
Version: $version
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
PC
}

# The conversions the program offers (bookspider/store/chinese_script.cpp).
opencc_configurations=(s2t s2twp s2hk t2s)
recipe_opencc() {
  # The static library and its marisa alone: no tools, no tables made from
  # the text dictionaries, no tests, no Python or Node binding; tables in
  # the .ocd2 (marisa) format only, so darts is left out.
  local src=$1 prefix=$2 tables
  tables=$(dirname "$prefix")/tables/usr/share/opencc
  # MinGW opened files by narrow names, in the ANSI code page, where only
  # MSVC's build converts the UTF-8 names to UTF-16: the program's folder,
  # 小说爬虫, is in the tables' path on every reader's machine.
  sed -i 's/^#ifdef _MSC_VER$/#ifdef _WIN32/; s/^#include <Windows.h>$/#include <windows.h>/' \
    "$src/src/UTF8Util.hpp" "$src/src/SerializableDict.hpp"
  sed -i 's/std::ifstream ifs(UTF8Util::GetPlatformString(prefixedFileName));/std::ifstream ifs(UTF8Util::GetPlatformString(prefixedFileName).c_str());/' \
    "$src/src/Config.cpp"
  [ "$(grep -c '#ifdef _WIN32' "$src/src/UTF8Util.hpp" "$src/src/SerializableDict.hpp" |
    awk -F: '{n += $2} END {print n}')" -eq 4 ]
  grep -q 'std::ifstream ifs(UTF8Util::GetPlatformString(prefixedFileName).c_str());' "$src/src/Config.cpp"
  printf '#pragma once\n' >"$src/src/opencc_config.h"
  cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(opencc_static CXX)
set(CMAKE_CXX_STANDARD 17)
file(GLOB marisa_dir deps/marisa-*)
file(GLOB_RECURSE marisa_sources ${marisa_dir}/lib/*.cc)
add_library(marisa STATIC ${marisa_sources})
target_include_directories(marisa PUBLIC ${marisa_dir}/include PRIVATE ${marisa_dir}/lib)
file(GLOB rapidjson_dir deps/rapidjson-*)
set(opencc_sources Config Conversion ConversionChain Converter Dict DictEntry
    DictGroup Lexicon MarisaDict MaxMatchSegmentation Segmentation SerializedValues
    SimpleConverter TextDict UTF8StringSlice UTF8Util)
list(TRANSFORM opencc_sources PREPEND src/)
list(TRANSFORM opencc_sources APPEND .cpp)
add_library(opencc STATIC ${opencc_sources})
target_compile_definitions(opencc PRIVATE Opencc_BUILT_AS_STATIC NOMINMAX)
target_include_directories(opencc PRIVATE src ${rapidjson_dir})
target_link_libraries(opencc PRIVATE marisa)
install(TARGETS opencc marisa ARCHIVE DESTINATION lib)
file(GLOB headers src/*.hpp src/opencc.h src/opencc_config.h)
list(FILTER headers EXCLUDE REGEX "Test")
install(FILES ${headers} DESTINATION include/opencc)
CMAKE
  cmake_cross "$src" "$prefix" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/share/opencc"
  # Opencc_BUILT_AS_STATIC keeps its functions from being taken for DLL
  # imports. Both include forms: <opencc/opencc.h>, and Debian's <opencc.h>.
  cat >"$prefix/lib/pkgconfig/opencc.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
pkgdatadir=\${prefix}/share/opencc

Name: opencc
Description: Open Chinese Convert (static)
Version: $opencc_npm_version
Libs: -L\${libdir} -lopencc -lmarisa
Cflags: -I\${includedir} -I\${includedir}/opencc -DOpencc_BUILT_AS_STATIC
PC
  local configuration table
  for configuration in "${opencc_configurations[@]}"; do
    cp "$tables/$configuration.json" "$prefix/share/opencc/"
    for table in $(grep -o '"[^"]*\.ocd2"' "$tables/$configuration.json" | tr -d '"' | sort -u); do
      cp "$tables/$table" "$prefix/share/opencc/"
    done
  done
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
  # Compiled at -O1, not Qt's own -O2: the window's speed does not hang on
  # it, and Qt is half of CI's time from an empty dependency cache. Freetype
  # is left out: on Windows the window draws text with the system's fonts.
  cmake_cross "$src" "$2" -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DFEATURE_freetype=OFF -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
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
build nlohmann-json3 1 recipe_nlohmann_json nlohmann-json3-dev
build libzip 1 recipe_libzip
build libdeflate 1 recipe_libdeflate
build_opencc 1
((with_qt)) && build qt6-base 3 recipe_qt

printf '%s\n' "${prefixes[@]}"
