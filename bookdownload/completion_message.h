#pragma once

#include <QString>

#include "bookspider/download_report.h"

namespace bookdownload {

// What the completion box tells the reader about a finished run: a run that
// lost chapters, or never read the chapter list, is not announced as complete.
QString completion_message(const bookspider::DownloadReport& report);

}  // namespace bookdownload
