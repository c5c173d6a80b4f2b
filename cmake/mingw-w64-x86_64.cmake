# Cross-build for 64-bit Windows with Debian's MinGW-w64 GCC, posix thread model
# (the win32 model of GCC 12 has no std::thread, std::mutex or std::jthread).
#   BOOKSPIDER_WINDOWS_PREFIXES  folders holding the cross-built dependencies,
#                                searched in place of the host's /usr
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
# Debugging information in DWARF 4: DbgHelp under Wine 8 names functions and
# source lines from it, but reads nothing from GCC 12's default DWARF 5.
string(APPEND CMAKE_C_FLAGS_INIT " -gdwarf-4")
string(APPEND CMAKE_CXX_FLAGS_INIT " -gdwarf-4")

# Programs carry the compiler's runtime (libstdc++, libgcc, winpthread) inside,
# so they start without its DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_AR ${triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{BOOKSPIDER_WINDOWS_PREFIXES})
  set(BOOKSPIDER_WINDOWS_PREFIXES "$ENV{BOOKSPIDER_WINDOWS_PREFIXES}" CACHE STRING
      "Folders holding the cross-built dependencies")
endif()
# Try-compile projects get the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BOOKSPIDER_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${BOOKSPIDER_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the dependencies' .pc files only, never the host's.
set(pc_dirs "")
foreach(prefix IN LISTS BOOKSPIDER_WINDOWS_PREFIXES)
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
