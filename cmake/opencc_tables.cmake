# OPENCC_TABLES_DIR: the folder of phrase tables and configurations that the
# build's OpenCC reads: Debian's /usr/share/opencc, or share/opencc of the
# cross-built OpenCC (scripts/windows/deps.sh), which the Windows zip ships
# as the folder "opencc" beside the program.
find_package(PkgConfig REQUIRED)
pkg_get_variable(OPENCC_TABLES_DIR opencc pkgdatadir)
if(NOT OPENCC_TABLES_DIR)
  # Debian's opencc.pc names no such folder: its tables are under its prefix.
  pkg_get_variable(opencc_prefix opencc prefix)
  set(OPENCC_TABLES_DIR ${opencc_prefix}/share/opencc)
endif()
if(NOT EXISTS ${OPENCC_TABLES_DIR}/s2t.json)
  message(FATAL_ERROR "No OpenCC tables in ${OPENCC_TABLES_DIR} (s2t.json): on Debian, "
                      "install libopencc-data and libopencc1.1")
endif()
