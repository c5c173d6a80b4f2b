#include "bookdownload/completion_message.h"

namespace bookdownload {
namespace {

// A book folder's own name, as the reader sees it in their books folder.
QString folder_text(const std::filesystem::path& folder) {
  const std::u8string name = folder.filename().u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                           static_cast<qsizetype>(name.size()));
}

}  // namespace

QString completion_message(const bookspider::DownloadReport& report) {
  // A stop first: one while the list was asked for (the site asking to
  // wait, say) also ends the run without it, and the reader asked for that.
  if (report.stopped) {
    if (!report.chapter_list_read) return QStringLiteral("下载已停止：未生成书籍文件");
    return QStringLiteral("下载已停止：已下载 %1 / %2 章，未生成书籍文件")
        .arg(report.written_count())
        .arg(report.chapter_count);
  }
  if (!report.chapter_list_read) return QStringLiteral("下载失败：无法获取章节列表");
  if (report.folder_busy) return QStringLiteral("这本书正在下载");
  if (report.folder_not_ours) {
    return QStringLiteral("未下载：文件夹“%1”里有不是本程序写入的文件，没有改动它")
        .arg(folder_text(report.book_file.parent_path()));
  }
  if (report.fewer_chapters) {
    return QStringLiteral("未下载：章节列表只有 %1 章，少于已下载的 %2 章，原有的书保持不变")
        .arg(report.chapter_count)
        .arg(report.held_chapters);
  }
  if (!report.book_written) {
    if (report.write_failed) return QStringLiteral("下载失败：无法写入文件");
    if (report.written_count() == 0) {
      return QStringLiteral("下载失败：没有下载到任何章节，原有的下载保持不变");
    }
    return QStringLiteral("下载失败：未能生成书籍文件");
  }
  // Chapters the run took from the earlier download are said, so a reader
  // knows an update fetched only what was new.
  const QString from_earlier = report.from_earlier == 0
                                   ? QString()
                                   : QStringLiteral("（%1 章取自原有的下载）").arg(report.from_earlier);
  // A page with a title and no text is written as it is; the reader is told
  // how many, so such a chapter is not taken for a whole one unseen.
  const QString without_text = report.without_text == 0
                                   ? QString()
                                   : QStringLiteral("，其中 %1 章没有正文").arg(report.without_text);
  // The reader looks for the book in the folder of its name, which holds
  // another book of that name: they are told where this one went.
  const QString elsewhere = report.other_book_folder.empty()
                                ? QString()
                                : QStringLiteral("。“%1”里是另一本同名的书，这本书在“%2”里")
                                      .arg(folder_text(report.other_book_folder),
                                           folder_text(report.book_file.parent_path()));
  if (!report.missing.empty()) {
    return QStringLiteral("下载完成，但有 %1 章下载失败").arg(report.missing.size()) +
           without_text + from_earlier + elsewhere;
  }
  return QStringLiteral("下载完成") + without_text + from_earlier + elsewhere;
}

}  // namespace bookdownload
