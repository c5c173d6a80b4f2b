/*
 * Builds one QIcon from the PNG resources ":/icons/16.png" to ":/icons/256.png", size by size.
 */
#include "bookdownload/window/window_icon.h"

namespace bookdownload {

QIcon window_icon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace bookdownload
