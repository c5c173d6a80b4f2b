#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>

#include "bookdownload/progress_text.h"
#include "bookspider/run/download_progress.h"
#include "bookspider/run/download_report.h"

namespace bookdownload {

// The progress bar and status line at the foot of the window, which follow a
// download from its start to its end.
class DownloadStatus {
 public:
  DownloadStatus(QProgressBar& bar, QLabel& line) : bar_(bar), line_(line) {}

  void show_start();
  void show_progress(const bookspider::DownloadProgress& progress);
  // The bar shows the chapters the run left in the book folder, the line `text`.
  void show_outcome(const bookspider::DownloadReport& report, const QString& text);

 private:
  QProgressBar& bar_;
  QLabel& line_;
};

}  // namespace bookdownload
