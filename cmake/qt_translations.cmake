# QT_CHINESE_TRANSLATIONS: Qt's own texts in simplified and traditional
# Chinese, from Debian's qt6-translations-l10n. The files are data, the same
# for every platform: the Windows zip ships these beside the program, for the
# Qt it is built with (the same version, from Debian's source).
find_path(QT_TRANSLATIONS_DIR qtbase_zh_CN.qm PATHS /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QT_TRANSLATIONS_DIR)
  message(FATAL_ERROR "No qtbase_zh_CN.qm in /usr/share/qt6/translations: on Debian, "
                      "install qt6-translations-l10n")
endif()
set(QT_CHINESE_TRANSLATIONS ${QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm
                            ${QT_TRANSLATIONS_DIR}/qtbase_zh_TW.qm)
