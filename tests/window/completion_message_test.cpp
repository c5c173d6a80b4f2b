// What the completion box says for each way a run can end, including those a
// loopback site cannot bring about (a disk that refuses writes).
#include "bookdownload/completion_message.h"

#include <QtTest>

using bookspider::DownloadReport;

Q_DECLARE_METATYPE(DownloadReport)

namespace {

// A run of `chapters` chapters that read its list; `missing` of them absent.
DownloadReport run_of(std::size_t chapters, std::size_t missing, bool book_written) {
  DownloadReport report;
  report.chapter_list_read = true;
  report.chapter_count = chapters;
  for (std::size_t i = 0; i < missing; ++i) {
    report.missing.push_back(
        {"http://127.0.0.1:1/" + std::to_string(i) + ".html", static_cast<int>(i)});
  }
  report.book_written = book_written;
  return report;
}

DownloadReport with_write_failure(DownloadReport report) {
  report.write_failed = true;
  return report;
}

DownloadReport without_text(DownloadReport report, std::size_t chapters) {
  report.without_text = chapters;
  return report;
}
DownloadReport stopped(DownloadReport report) {
  report.stopped = true;
  return report;
}

// A run that found the book's folder as `flag` says, and so wrote nothing.
DownloadReport with_folder(DownloadReport report, bool DownloadReport::*flag) {
  report.*flag = true;
  report.book_file = std::filesystem::path(".") / u8"下载" / u8"下载.txt";
  return report;
}

}  // namespace

class CompletionMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void tells_how_the_run_ended_data() {
    QTest::addColumn<DownloadReport>("report");
    QTest::addColumn<QString>("message");
    QTest::newRow("every chapter") << run_of(5, 0, true) << QStringLiteral("下载完成");
    QTest::newRow("some chapters missing")
        << run_of(5, 2, true) << QStringLiteral("下载完成，但有 2 章下载失败");
    // Pages with a title and no text are written as they are, and counted.
    QTest::newRow("chapters without text")
        << without_text(run_of(5, 0, true), 3) << QStringLiteral("下载完成，其中 3 章没有正文");
    QTest::newRow("chapters missing and without text")
        << without_text(run_of(5, 2, true), 1)
        << QStringLiteral("下载完成，但有 2 章下载失败，其中 1 章没有正文");
    QTest::newRow("chapter list unreadable")
        << DownloadReport{} << QStringLiteral("下载失败：无法获取章节列表");
    QTest::newRow("no chapter arrived")
        << run_of(5, 5, false)
        << QStringLiteral("下载失败：没有下载到任何章节，原有的下载保持不变");
    // The disk refused every chapter: the cause is the disk, not the site.
    QTest::newRow("nothing could be written")
        << with_write_failure(run_of(5, 5, false)) << QStringLiteral("下载失败：无法写入文件");
    QTest::newRow("book file could not be written")
        << with_write_failure(run_of(5, 0, false)) << QStringLiteral("下载失败：无法写入文件");
    // One chapter file refused, the book written without it.
    QTest::newRow("one chapter could not be written")
        << with_write_failure(run_of(5, 1, true)) << QStringLiteral("下载完成，但有 1 章下载失败");
    QTest::newRow("stopped") << stopped(run_of(5, 3, false))
                             << QStringLiteral("下载已停止：已下载 2 / 5 章，未生成书籍文件");
    // Stopped while the list was asked for (say, while the site asked to
    // wait): a stop, not a list the site would not give.
    QTest::newRow("stopped before the chapter list")
        << stopped(DownloadReport{}) << QStringLiteral("下载已停止：未生成书籍文件");
    QTest::newRow("another run has the book")
        << with_folder(run_of(5, 5, false), &DownloadReport::folder_busy)
        << QStringLiteral("这本书正在下载");
    QTest::newRow("a folder of the book's name is the reader's own")
        << with_folder(run_of(5, 5, false), &DownloadReport::folder_not_ours)
        << QStringLiteral("未下载：文件夹“下载”里有不是本程序写入的文件，没有改动它");
  }

  void tells_how_the_run_ended() {
    QFETCH(DownloadReport, report);
    QFETCH(QString, message);
    QCOMPARE(bookdownload::completion_message(report), message);
  }
};

QTEST_GUILESS_MAIN(CompletionMessageTest)
#include "completion_message_test.moc"
