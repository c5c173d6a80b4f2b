#include "bookdownload/progress_text.h"

namespace bookdownload {

QString progress_text(const bookspider::DownloadProgress& progress) {
  using bookspider::DownloadPhase;
  switch (progress.phase) {
    case DownloadPhase::chapter_list:
      return QStringLiteral("正在读取章节列表…");
    case DownloadPhase::pass:
      return QStringLiteral("第 %1 轮：已下载 %2 / %3 章，失败 %4 章")
          .arg(progress.pass)
          .arg(progress.written)
          .arg(progress.total)
          .arg(progress.failed);
    case DownloadPhase::pause: {
      // Rounded up, so the line never says 0 seconds while the pause lasts.
      const auto seconds = (progress.pause_left.count() + 999) / 1000;
      if (seconds <= 0) return QStringLiteral("第 %1 轮即将开始").arg(progress.pass);
      return QStringLiteral("第 %1 轮将在 %2 秒后开始").arg(progress.pass).arg(seconds);
    }
    case DownloadPhase::merge:
      return QStringLiteral("正在合并 %1 章…").arg(progress.written);
  }
  return {};
}

}  // namespace bookdownload
