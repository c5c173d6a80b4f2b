// The channels' commands: 导入书源… turns a reader's book sources into
// channels the picker offers, and 保存为渠道 keeps the channel learned of a
// site read by its address.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/window/book_download.h"
#include "bookspider/channel/book_source_import.h"
#include "bookspider/net/addresses.h"
#include "bookspider/store/files.h"
#include "demo_site.h"
#include "learning_site.h"
#include "message_box_recorder.h"
#include "test_environment.h"
#include "window_actions.h"

using bookdownload::BookDownload;
using bookdownload::BookRow;
using guitest::channel_names;
using guitest::search_button;
using guitest::table_rows;
using guitest::type_text;

namespace {

// Two sources in the format reading apps share: one of the demo site's
// layout, which a channel can say, and one a channel cannot (JavaScript).
std::string sources_for(const std::string& root) {
  std::string text =
      "[\n"
      "  {\"bookSourceName\": \"样例站\", \"bookSourceUrl\": \"ROOT\",\n"
      "   \"searchUrl\": \"modules/article/waps.php,{\\\"method\\\": \\\"POST\\\", \\\"body\\\": \\\"searchkey={{key}}\\\"}\",\n"
      "   \"ruleSearch\": {\"bookList\": \"//table[@class='grid']//tr[td]\",\n"
      "                  \"name\": \"//td[1]/a/text()\", \"bookUrl\": \"//td[1]/a/@href\",\n"
      "                  \"lastChapter\": \"//td[2]/a/text()\", \"author\": \"//td[3]/text()\"},\n"
      "   \"ruleToc\": {\"chapterList\": \"//div[@id='list']/dl/dd\", \"chapterName\": \"//a/text()\", \"chapterUrl\": \"//a/@href\"},\n"
      "   \"ruleContent\": {\"content\": \"//div[@id='content']/text()\"}},\n"
      "  {\"bookSourceName\": \"脚本站\", \"bookSourceUrl\": \"ROOT\",\n"
      "   \"searchUrl\": \"@js:java.ajax(baseUrl + '/s?q=' + key)\",\n"
      "   \"ruleSearch\": {\"bookList\": \"//li\", \"name\": \"a/text()\", \"bookUrl\": \"a/@href\"},\n"
      "   \"ruleToc\": {\"chapterList\": \"//dd\", \"chapterName\": \"a/text()\", \"chapterUrl\": \"a/@href\"},\n"
      "   \"ruleContent\": {\"content\": \"//div/text()\"}}\n"
      "]";
  for (std::size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at)) {
    text.replace(at, 4, root);
  }
  return text;
}

// Answers the next file dialog with `file`, as a reader choosing it would.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(const QString& file) {
    QObject::connect(&timer_, &QTimer::timeout, [this, file] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      timer_.stop();
      // Typed in full, as a reader may: selectFile() would wait on the
      // dialog's listing of the folder, which it reads on a thread of its own.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(file);
      QMetaObject::invokeMethod(dialog, "accept");  // protected; a slot, as the dialog's button calls it
    });
    timer_.start(20);
  }

 private:
  QTimer timer_;
};

std::size_t files_in(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

}  // namespace

class ChannelCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Qt's own file dialog, which a test can answer, on every platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }

  void init() {
    folders_ = std::make_unique<guitest::TemporaryReaderFolders>();
    QVERIFY(folders_->isValid());
    site_ = std::make_unique<testsite::DemoSite>();
    site_->start();
    window_ = std::make_unique<BookDownload>(site_->base_url(), guitest::short_limits());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    site_.reset();
    folders_.reset();
  }

  // The sources file chosen: the channel it holds is written and offered,
  // the other named with its reason; the new channel searches its site. A
  // second import of the same file changes nothing.
  void imported_sources_become_channels_in_the_picker() {
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sources = work.filePath(QStringLiteral("书源.json"));
    {
      std::ofstream out(guitest::path_of(sources), std::ios::binary);
      out << sources_for(site_->base_url());
    }
    const std::filesystem::path folder = bookdownload::reader_folder() / "channels";

    for (int round = 0; round < 2; ++round) {
      const FileDialogAnswer answer(sources);
      guitest::MessageBoxRecorder recorder(*window_->package_btn);
      QTest::mouseClick(window_->import_button, Qt::LeftButton);

      QCOMPARE(recorder.texts(), QStringList{QStringLiteral("导入 1 个书源，1 个无法导入")});
      QCOMPARE(channel_names(*window_),
               (QStringList{QStringLiteral("笔趣阁"), QStringLiteral("样例站"), QStringLiteral("全部渠道")}));
      QCOMPARE(files_in(folder), std::size_t{1});
      QCOMPARE(window_->channel->currentText(), QStringLiteral("笔趣阁"));  // the choice stays
    }
    const auto boxes = window_->findChildren<QMessageBox*>();
    QVERIFY(boxes.isEmpty());

    guitest::choose_channel(*window_, 1);
    type_text(*window_->search_entry, QStringLiteral("青云"));
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    const QList<BookRow> rows = table_rows(*window_);
    QCOMPARE(rows.size(), 3);
    const testsite::SearchHit& first = site_->hit(0);
    QCOMPARE(rows.front(), (BookRow{QString::fromStdString(first.book_name),
                                    QString::fromStdString(first.latest_chapter),
                                    QString::fromStdString(first.author), QString(),
                                    QString::fromStdString(first.book_url), QStringLiteral("样例站")}));
  }

  // A file that is no book sources: the reader is told, nothing changes.
  void a_file_of_no_sources_is_named_and_changes_nothing() {
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sources = work.filePath(QStringLiteral("not.json"));
    {
      std::ofstream out(guitest::path_of(sources), std::ios::binary);
      out << "42";
    }
    const FileDialogAnswer answer(sources);
    guitest::MessageBoxRecorder recorder(*window_->package_btn);
    QTest::mouseClick(window_->import_button, Qt::LeftButton);

    QCOMPARE(recorder.texts().size(), 1);
    QVERIFY2(recorder.texts().front().startsWith(QStringLiteral("无法导入：")) &&
                 recorder.texts().front().contains(QStringLiteral("not a file of book sources")),
             qPrintable(recorder.texts().front()));
    QCOMPARE(channel_names(*window_), (QStringList{QStringLiteral("笔趣阁"), QStringLiteral("全部渠道")}));
  }

  // An address read with no channel file: 保存为渠道 writes what was learned
  // of the book's pages and of the site's search into the reader's channels
  // folder, and the picker offers it; saved again, nothing new is written;
  // the address then reads with the channel saved, and its search finds the book.
  void the_channel_learned_of_a_site_is_saved_and_offered() {
    QVERIFY(!window_->save_channel_button->isEnabled());
    testsite::LearningSiteOptions options;
    options.chapters = 6;
    options.search = testsite::SearchLayout::get_table;
    const testsite::LearningSite learning(options);
    const QString url = QString::fromStdString(learning.book_url());
    type_text(*window_->search_entry, url);
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    QCOMPARE(window_->channel->currentText(), QStringLiteral("自动识别"));
    QVERIFY(window_->save_channel_button->isEnabled());

    QTest::mouseClick(window_->save_channel_button, Qt::LeftButton);
    const std::filesystem::path folder = bookdownload::reader_folder() / "channels";
    // Named after the site's host, as learn-channel names it.
    const std::string host = bookspider::address_host(learning.book_url());
    const std::filesystem::path file = folder / bookspider::utf8_path(bookspider::channel_file_name(host));
    QVERIFY2(std::filesystem::exists(file), qPrintable(window_->status_line->text()));
    QVERIFY2(window_->status_line->text().startsWith(QStringLiteral("渠道已保存：")) &&
                 !window_->status_line->text().contains(QStringLiteral("没有搜索")),
             qPrintable(window_->status_line->text()));
    QVERIFY(bookspider::read_file(file).find("[search]") != std::string::npos);
    QCOMPARE(channel_names(*window_),
             (QStringList{QStringLiteral("笔趣阁"), QString::fromStdString(host), QStringLiteral("全部渠道"),
                          QStringLiteral("自动识别")}));
    QCOMPARE(window_->channel->currentText(), QStringLiteral("自动识别"));

    const std::string saved = bookspider::read_file(file);
    QTest::mouseClick(window_->save_channel_button, Qt::LeftButton);
    QVERIFY2(window_->status_line->text().startsWith(QStringLiteral("渠道已在：")),
             qPrintable(window_->status_line->text()));
    QCOMPARE(files_in(folder), std::size_t{1});
    QCOMPARE(bookspider::read_file(file), saved);

    window_->search_entry->clear();
    type_text(*window_->search_entry, url);
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    QCOMPARE(window_->channel->currentText(), QString::fromStdString(host));
    QCOMPARE(table_rows(*window_), (QList<BookRow>{{QString::fromStdString(learning.book_name()), QString(),
                                                    QString::fromStdString(learning.author()), QString(),
                                                    url, QString::fromStdString(host)}}));
    QVERIFY(!window_->save_channel_button->isEnabled());

    window_->search_entry->clear();
    type_text(*window_->search_entry, QString::fromStdString(learning.book_name()));
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    const QList<BookRow> hits = table_rows(*window_);
    const auto book = std::find_if(hits.begin(), hits.end(), [&](const BookRow& row) { return row[4] == url; });
    QVERIFY2(book != hits.end(), qPrintable(window_->status_line->text()));
    QCOMPARE((*book)[0], QString::fromStdString(learning.book_name()));
    QCOMPARE((*book)[2], QString::fromStdString(learning.author()));
    QCOMPARE((*book)[5], QString::fromStdString(host));
    window_.reset();  // its kept connection closed before the site stops, which waits for it
  }

  // A site with no search form: the channel is saved all the same, and the
  // status line says why it has no search.
  void a_site_without_a_search_form_is_saved_without_search() {
    testsite::LearningSiteOptions options;
    options.chapters = 4;
    const testsite::LearningSite learning(options);
    type_text(*window_->search_entry, QString::fromStdString(learning.book_url()));
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    QTest::mouseClick(window_->save_channel_button, Qt::LeftButton);

    const QString said = window_->status_line->text();
    QVERIFY2(said.startsWith(QStringLiteral("渠道已保存：")) && said.contains(QStringLiteral("没有搜索：")),
             qPrintable(said));
    const std::filesystem::path file =
        bookdownload::reader_folder() / "channels" /
        bookspider::utf8_path(bookspider::channel_file_name(bookspider::address_host(learning.book_url())));
    QVERIFY(bookspider::read_file(file).find("\n[search]") == std::string::npos);
    window_.reset();  // its kept connection closed before the site stops, which waits for it
  }

 private:
  std::unique_ptr<guitest::TemporaryReaderFolders> folders_;
  std::unique_ptr<testsite::DemoSite> site_;
  std::unique_ptr<BookDownload> window_;
};

QTEST_MAIN(ChannelCommandsTest)
#include "channel_commands_test.moc"
