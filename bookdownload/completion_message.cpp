#include "bookdownload/completion_message.h"

namespace bookdownload {

QString completion_message(const bookspider::DownloadReport& report) {
  if (!report.chapter_list_read) return QStringLiteral("下载失败：无法获取章节列表");
  if (!report.missing.empty()) {
    return QStringLiteral("下载完成，但有 %1 章下载失败").arg(report.missing.size());
  }
  return QStringLiteral("下载完成");
}

}  // namespace bookdownload
