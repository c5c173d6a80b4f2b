#include "bookdownload/window/download_status.h"

#include <algorithm>
#include <climits>

namespace bookdownload {
namespace {

int bar_value(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT_MAX)));
}

}  // namespace

void DownloadStatus::show_start() {
  bar_.setFormat(QStringLiteral("%v / %m"));
  bar_.setRange(0, 0);  // moving to and fro until the chapter list is read
  bar_.show();
  line_.setText(QStringLiteral("正在读取章节列表…"));
}

void DownloadStatus::show_progress(const bookspider::DownloadProgress& progress) {
  if (progress.total == 0) {
    bar_.setRange(0, 0);
  } else {
    bar_.setRange(0, bar_value(progress.total));
    bar_.setValue(bar_value(progress.written));
  }
  line_.setText(progress_text(progress));
}

void DownloadStatus::show_outcome(const bookspider::DownloadReport& report, const QString& text) {
  if (report.chapter_count == 0) {
    // A range of 0 to 0 would keep the bar moving as if the run went on.
    bar_.setRange(0, 1);
    bar_.setValue(0);
    bar_.setFormat(QStringLiteral("0 / 0"));
  } else {
    bar_.setRange(0, bar_value(report.chapter_count));
    bar_.setValue(bar_value(report.written_count()));
  }
  line_.setText(text);
}

}  // namespace bookdownload
