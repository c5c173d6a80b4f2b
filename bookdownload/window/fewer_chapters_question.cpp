/*
 * Puts the two chapter counts of a report into a modal question and returns true for Yes alone.
 */
#include "bookdownload/window/fewer_chapters_question.h"

#include <QMessageBox>

namespace bookdownload {

bool fewer_chapters_allowed(QWidget* parent, const bookspider::DownloadReport& report,
                            const QString& title) {
  // Each arg() fills every place with the lowest number left, so chapter_count lands in both %2.
  const QString text =
      QStringLiteral("%1章节列表只有 %2 章，少于已下载的 %3 章。网站可能暂时只列出了一部分。\n"
                     "仍要用这 %2 章替换原有的书吗？")
          .arg(title.isEmpty() ? QString() : title + QStringLiteral("："))
          .arg(report.chapter_count)
          .arg(report.held_chapters);
  return QMessageBox::question(parent, QStringLiteral("章节变少"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace bookdownload
