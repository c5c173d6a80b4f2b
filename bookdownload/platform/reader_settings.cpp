/*
 * Gives each caller its own QSettings object on one INI file under reader_folder().
 */
#include "bookdownload/platform/reader_settings.h"

#include <QString>

#include "bookdownload/platform/channel_folders.h"
#include "bookspider/store/files.h"

namespace bookdownload {

QSettings reader_settings() {
  // Built directly in the return, since QSettings cannot be copied or moved.
  return QSettings(
      QString::fromStdString(bookspider::path_text(reader_folder() / "bookdownload.ini")),
      QSettings::IniFormat);
}

}  // namespace bookdownload
