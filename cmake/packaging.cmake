# The reader's texts beside the program, and the Debian package of it all:
#   cmake --install BUILD             the program, menu entry, icons, README, licence
#   cpack --config BUILD/CPackConfig.cmake   dist/bookdownload_<version>_<arch>.deb
# (scripts/package-linux.sh makes and checks the package.)
include(GNUInstallDirs)

# Installing (and cpack) takes what is built, without building every test
# first: scripts/package-linux.sh builds the program alone.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/bookdownload)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir})
# Where Debian's tools look for a package's licence.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bookdownload)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the bookspider authors")
set(CPACK_PACKAGE_CONTACT "the bookspider authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "小说爬虫: web novel downloader (window and command line)")
set(CPACK_PACKAGE_DESCRIPTION
    "Searches a web-novel site by title and downloads a whole book into one UTF-8 text file, \
one chapter file each beside it, from a window or from the terminal (bookdownload search, \
bookdownload download).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The package's dependencies are the libraries the program links, as dpkg-shlibdeps finds them,
# and OpenCC's configurations (s2t.json, …), which its library reads but does not link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libopencc-data")
# Qt's own buttons and dialogs in Chinese for Chinese readers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# Debugging sections are no use to a reader (they are most of the program's size).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
# Only what cmake/packaging.cmake and the program's folder install; the tests install nothing.
include(CPack)
