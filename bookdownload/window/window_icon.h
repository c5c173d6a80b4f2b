#pragma once

#include <QIcon>

namespace bookdownload {

// The program's icon in every size drawn for it (bookdownload.qrc), for the
// window's title bar, the task bar and the window switcher.
QIcon window_icon();

}  // namespace bookdownload
