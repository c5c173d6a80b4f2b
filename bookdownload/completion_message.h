#pragma once

#include <QString>

#include "bookspider/run/download_report.h"

namespace bookdownload {

// What the completion box tells the reader about a finished run: a run that
// lost chapters, wrote no book, or never read the chapter list, is not
// announced as complete, and a run that wrote no book says the earlier one stays.
QString completion_message(const bookspider::DownloadReport& report);

}  // namespace bookdownload
