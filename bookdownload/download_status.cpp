#include "bookdownload/download_status.h"

#include <algorithm>
#include <climits>

namespace bookdownload {
namespace {

int bar_value(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT_MAX)));
}

// Rounded up, so the line never says 0 seconds while a wait lasts.
long long whole_seconds(std::chrono::milliseconds wait) { return (wait.count() + 999) / 1000; }

// What the site asked for, when it asked the run to slow down.
QString site_pace_text(const bookspider::DownloadProgress& progress) {
  if (progress.site_wait_left > std::chrono::milliseconds::zero()) {
    return QStringLiteral("；网站限速，%1 秒后继续").arg(whole_seconds(progress.site_wait_left));
  }
  if (progress.pace > 0) {
    return QStringLiteral("；网站限速，每秒 %1 章").arg(progress.pace, 0, 'f', progress.pace < 10 ? 1 : 0);
  }
  return {};
}

}  // namespace

QString progress_text(const bookspider::DownloadProgress& progress) {
  using bookspider::DownloadPhase;
  switch (progress.phase) {
    case DownloadPhase::chapter_list:
      if (progress.site_wait_left > std::chrono::milliseconds::zero()) {
        return QStringLiteral("正在读取章节列表…网站限速，%1 秒后继续")
            .arg(whole_seconds(progress.site_wait_left));
      }
      return QStringLiteral("正在读取章节列表…");
    case DownloadPhase::pass:
      return QStringLiteral("第 %1 轮：已下载 %2 / %3 章，失败 %4 章")
                 .arg(progress.pass)
                 .arg(progress.written)
                 .arg(progress.total)
                 .arg(progress.failed) +
             site_pace_text(progress);
    case DownloadPhase::pause: {
      const auto seconds = whole_seconds(progress.pause_left);
      if (seconds <= 0) return QStringLiteral("第 %1 轮即将开始").arg(progress.pass);
      return QStringLiteral("第 %1 轮将在 %2 秒后开始").arg(progress.pass).arg(seconds);
    }
    case DownloadPhase::merge:
      return QStringLiteral("正在合并 %1 章…").arg(progress.written);
  }
  return {};
}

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
