#pragma once

#include <QString>
#include <QWidget>

#include "bookspider/run/download_report.h"

namespace bookdownload {

// Asks the reader whether a chapter list shorter than their book
// (report.fewer_chapters) may replace it: yes or no, no being the default,
// since a short list is most often a site's passing fault. `title` names the
// book when several are updated.
bool fewer_chapters_allowed(QWidget* parent, const bookspider::DownloadReport& report,
                            const QString& title = {});

}  // namespace bookdownload
