/*
 * Turns a progress snapshot into one status line by switching on its phase. Waits come in as
 * milliseconds and are shown as whole seconds, and during a pass the site's limit is added after
 * the chapter counts. Nothing is kept between calls.
 */
#include "bookdownload/progress_text.h"

namespace bookdownload {
namespace {

// Rounded up, so the line never says 0 seconds while a wait lasts.
long long whole_seconds(std::chrono::milliseconds wait) { return (wait.count() + 999) / 1000; }

// What the site asked for, when it asked the run to slow down.
QString site_pace_text(const bookspider::DownloadProgress& progress) {
  // A wait outranks the pace: with both set, only the countdown is shown.
  if (progress.site_wait_left > std::chrono::milliseconds::zero()) {
    return QStringLiteral("；网站限速，%1 秒后继续").arg(whole_seconds(progress.site_wait_left));
  }
  if (progress.pace > 0) {
    // One decimal below 10, none from there on: 2.5 stays 2.5, while 12.0 becomes 12.
    return QStringLiteral("；网站限速，每秒 %1 章")
        .arg(progress.pace, 0, 'f', progress.pace < 10 ? 1 : 0);
  }
  return {};
}

}  // namespace

QString search_wait_text(std::chrono::milliseconds left) {
  return QStringLiteral("搜索太频繁，网站要求等待 %1 秒后再搜索…").arg(whole_seconds(left));
}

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
      // 1 ms left still counts as 1 second, so the branch below needs a pause that is fully over.
      const auto seconds = whole_seconds(progress.pause_left);
      if (seconds <= 0) return QStringLiteral("第 %1 轮即将开始").arg(progress.pass);
      return QStringLiteral("第 %1 轮将在 %2 秒后开始").arg(progress.pass).arg(seconds);
    }
    case DownloadPhase::merge:
      return QStringLiteral("正在合并 %1 章…").arg(progress.written);
  }
  // Reached only with a phase that no case above names.
  return {};
}

}  // namespace bookdownload
