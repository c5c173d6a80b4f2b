// The download command: its two boxes, the button's state, which row it
// downloads, and what the completion box says about the run.
#include <QFile>
#include <QtTest>
#include <atomic>
#include <memory>

#include "bookdownload/window/book_download.h"
#include "bookspider/pages/text.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "demo_site.h"
#include "message_box_recorder.h"
#include "site_pages.h"
#include "test_environment.h"
#include "window_actions.h"

using bookdownload::BookDownload;
using guitest::click_row;
using guitest::MessageBoxRecorder;
using guitest::type_text;

namespace {

// The title the start and completion boxes both carry; the question about a shorter list has its
// own, 章节变少.
const QString information = QStringLiteral("Information");
const QString start_text = QStringLiteral("开始下载");

// Chapter lists whose runs end in the three ways the completion box tells apart.
//   /whole/       three chapters, all served
//   /gap/         three chapters, the second one always answered 404
//   /unreadable/  an empty 500 answer instead of the list
//   /other/       another book of the same name: two chapters
//   /shrinking/   the first listed() chapters of /whole/'s three
class ChapterFaultSite {
 public:
  // Every route is registered before the server starts. Only /shrinking/ captures this, as it
  // alone reads state of the object; the others use static helpers.
  ChapterFaultSite() {
    httplib::Server& server = server_.server();
    server.Get("/other/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(list_page({"chapter/7.html", "chapter/8.html"}),
                           "text/html; charset=utf-8");
    });
    // Reads listed_ anew at each request, so a call to list_only() changes the next answer without
    // a restart.
    server.Get("/shrinking/", [this](const httplib::Request&, httplib::Response& response) {
      const std::vector<std::string> all{"chapter/0.html", "chapter/1.html", "chapter/2.html"};
      // The count must stay within 0 to 3, as it moves an iterator over three entries. With 2 the
      // page lists chapter/0.html and chapter/1.html.
      response.set_content(list_page({all.begin(), all.begin() + listed_.load()}),
                           "text/html; charset=utf-8");
    });
    server.Get("/whole/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(list_page({"chapter/0.html", "chapter/1.html", "chapter/2.html"}),
                           "text/html; charset=utf-8");
    });
    // No route serves gone/1.html, so the server itself answers 404 for it. The entry still takes
    // the second place in the list, between chapters 0 and 2.
    server.Get("/gap/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(list_page({"chapter/0.html", "gone/1.html", "chapter/2.html"}),
                           "text/html; charset=utf-8");
    });
    // A status with no body: there is no page from which a list could be read.
    server.Get("/unreadable/",
               [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
    // The pattern must match the whole path, so the relative hrefs of the lists reach it when
    // joined to the site's root and not to the list's own folder. One route thus serves the
    // chapters of all the lists.
    server.Get(R"(/chapter/(\d+)\.html)",
               [](const httplib::Request& request, httplib::Response& response) {
                 // The first group holds only digits, so the conversion always finds a number to
                 // read.
                 const unsigned number = std::stoul(request.matches[1]);
                 response.set_content(testsite::chapter_page(title(number), paragraphs(number)),
                                      "text/html; charset=utf-8");
               });
    // Started last, so that no request can arrive before its route exists.
    server_.start();
  }

  // Ends in a slash: the tests append "whole/" and the like straight to it.
  std::string base_url() const { return server_.base_url(); }
  // From now on /shrinking/ lists its first `count` chapters.
  void list_only(int count) { listed_ = count; }

  // How chapter `number` stands in the merged book.
  static QString book_text_of(unsigned number) {
    // Built from the same title and paragraphs as the served page, so page and expectation cannot
    // drift apart. Line ends are converted because the book is compared as it stands on disk.
    return QString::fromStdString(
        bookspider::to_host_line_endings(testsite::book_text_of(title(number), paragraphs(number))));
  }

 private:
  // Numbers in addresses count from 0 and titles from 1: /chapter/7.html is headed 第8章.
  static std::string title(unsigned number) { return "第" + std::to_string(number + 1) + "章"; }
  static std::vector<std::string> paragraphs(unsigned number) {
    return testsite::chinese_paragraphs(number, 200);
  }

  // Every entry carries the same label, 章节, while the expected book has titles such as 第1章. A
  // merged book that matches must therefore have taken its titles from the chapter pages.
  static std::string list_page(const std::vector<std::string>& hrefs) {
    std::vector<testsite::ChapterEntry> chapters;
    for (const std::string& href : hrefs) chapters.push_back({href, "章节"});
    // One book name for all the lists, which is what makes /other/ a different book of the same
    // name as /whole/.
    return testsite::chapter_list_page("试读之书", chapters);
  }

  // Atomic because the test's thread writes it while the server's threads read it. It starts at 3,
  // the full list.
  std::atomic<int> listed_{3};
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

// A missing file reads as an empty string, so callers that must tell "no book" from "empty book"
// check for the file as well. It is opened without text mode, which keeps the line ends as
// written.
QString read_utf8(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Each test starts with its own empty working directory and a running demo site, but opens the
// window itself, since some tests point it at the fault site instead.
class DownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Comes first: the tests name books by relative paths such as 雾城来信/雾城来信.txt, which must land
    // in this temporary directory.
    work_dir_ = std::make_unique<guitest::TemporaryWorkingDirectory>();
    QVERIFY(work_dir_->isValid());
    site_ = std::make_unique<testsite::DemoSite>();
    site_->start();
  }

  void cleanup() {
    // The window first: a site stops only once the scraper's kept-alive connection has closed.
    window_.reset();
    // Null in tests that use only the demo site, where resetting does nothing.
    fault_site_.reset();
    site_.reset();
    // Last, since the window writes its books here.
    work_dir_.reset();
  }

  void downloads_the_row_selected_when_the_start_box_is_dismissed() {
    open_window(site_->base_url());
    search(QStringLiteral("雾城来信"));
    QCOMPARE(window_->tree->topLevelItemCount(), 1);
    // No row is selected when the button is pressed; the reader selects one
    // while "开始下载" is up, which only counts if the selection is read afterwards.
    MessageBoxRecorder recorder(*window_->package_btn, [this](const QString& text) {
      // Acts on the start box alone; a selection made at the completion box would come after the
      // run.
      if (text == start_text) window_->tree->topLevelItem(0)->setSelected(true);
    });

    // The click returns only when the whole command is over, boxes included, so the checks below
    // need no waiting.
    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(), (QStringList{start_text, QStringLiteral("下载完成")}));
    QCOMPARE(recorder.titles(), (QStringList{information, information}));
    // Disabled while the run is under way, enabled again before the completion box.
    QCOMPARE(recorder.download_button_states(), (QList<bool>{false, true}));
    QVERIFY(window_->package_btn->isEnabled());
    // Book 2 of the demo site is 雾城来信, the one the search found.
    QCOMPARE(read_utf8(QStringLiteral("雾城来信/雾城来信.txt")),
             QString::fromStdString(bookspider::to_host_line_endings(site_->book_text(2))));
  }

  void no_row_or_two_rows_download_nothing_data() {
    QTest::addColumn<QList<int>>("clicked_rows");  // the first plain, the others with Ctrl
    QTest::newRow("no row selected") << QList<int>{};
    QTest::newRow("two rows selected") << QList<int>{0, 2};
  }

  void no_row_or_two_rows_download_nothing() {
    QFETCH(QList<int>, clicked_rows);
    open_window(site_->base_url());
    search(QStringLiteral("青云"));
    // Three hits are needed, as the second case clicks rows 0 and 2.
    QCOMPARE(window_->tree->topLevelItemCount(), 3);
    for (int i = 0; i < clicked_rows.size(); ++i) {
      click_row(*window_, clicked_rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    // Confirms the starting point: if the Ctrl click had replaced the selection, the test would be
    // trying one row instead of two.
    QCOMPARE(window_->tree->selectedItems().size(), clicked_rows.size());
    // Taken after the search, whose own requests must not count.
    const std::size_t requests_before = site_->requests();
    MessageBoxRecorder recorder(*window_->package_btn);

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    // Only the start box: with no single row to download, the command ends without a completion
    // box.
    QCOMPARE(recorder.texts(), QStringList{start_text});
    QCOMPARE(recorder.download_button_states(), QList<bool>{false});
    QVERIFY(window_->package_btn->isEnabled());
    QCOMPARE(site_->requests(), requests_before);
    QCOMPARE(work_dir_->dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  }

  void completion_box_tells_what_the_run_achieved_data() {
    QTest::addColumn<QString>("chapter_list");
    QTest::addColumn<QString>("completion_text");
    QTest::addColumn<bool>("book_written");
    QTest::addColumn<QList<unsigned>>("chapters_in_book");
    QTest::newRow("every chapter")
        << "whole/" << QStringLiteral("下载完成") << true << QList<unsigned>{0, 1, 2};
    // The chapters are given by their number in the address, not by position, so the book with a
    // gap holds 0 and 2.
    QTest::newRow("one chapter missing")
        << "gap/" << QStringLiteral("下载完成，但有 1 章下载失败") << true << QList<unsigned>{0, 2};
    QTest::newRow("chapter list unreadable")
        << "unreadable/" << QStringLiteral("下载失败：无法获取章节列表") << false
        << QList<unsigned>{};
  }

  void completion_box_tells_what_the_run_achieved() {
    QFETCH(QString, chapter_list);
    QFETCH(QString, completion_text);
    QFETCH(bool, book_written);
    QFETCH(QList<unsigned>, chapters_in_book);
    fault_site_ = std::make_unique<ChapterFaultSite>();
    open_window(fault_site_->base_url());
    const QString link = QString::fromStdString(fault_site_->base_url()) + chapter_list;
    // The row is put into the table directly because the fault site has no search page. The
    // address is the fifth field of a row.
    window_->init_tree(nullptr, {{QStringLiteral("试读之书"), "", "", "", link}});
    click_row(*window_, 0);
    MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;  // the run's reports, not checked here

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(), (QStringList{start_text, completion_text}));
    QCOMPARE(recorder.titles(), (QStringList{information, information}));
    QCOMPARE(recorder.download_button_states(), (QList<bool>{false, true}));
    const QString book_file = QStringLiteral("试读之书/试读之书.txt");
    // Checked apart from the text: for the unreadable list both the expected book and a missing
    // file read as empty, so the comparison below could not show a stray empty file.
    QCOMPARE(QFile::exists(book_file), book_written);
    QString expected_book;
    for (const unsigned chapter : chapters_in_book) {
      // For the gap this joins chapter 0 directly to chapter 2: nothing in the book marks the
      // missing one.
      expected_book += ChapterFaultSite::book_text_of(chapter);
    }
    QCOMPARE(read_utf8(book_file), expected_book);
  }

  void update_button_follows_the_selection_and_takes_the_earlier_chapters() {
    open_window(site_->base_url());
    search(QStringLiteral("雾城来信"));
    QCOMPARE(window_->tree->topLevelItemCount(), 1);
    QVERIFY(!window_->update_btn->isEnabled());  // no row selected
    click_row(*window_, 0);
    QVERIFY(!window_->update_btn->isEnabled());  // the book was never downloaded
    {
      // The inner scope ends this recorder before the one for the update is made.
      MessageBoxRecorder recorder(*window_->package_btn);
      QTest::mouseClick(window_->package_btn, Qt::LeftButton);
      QCOMPARE(recorder.texts(), (QStringList{start_text, QStringLiteral("下载完成")}));
    }
    // Enabled without another click on the row: the end of the run alone has to refresh the
    // button.
    QVERIFY(window_->update_btn->isEnabled());
    window_->tree->clearSelection();
    QVERIFY(!window_->update_btn->isEnabled());
    click_row(*window_, 0);
    QVERIFY(window_->update_btn->isEnabled());
    // Counted after the first download, so that only the update's requests show in the difference.
    const std::size_t requests_before = site_->requests();
    MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->update_btn, Qt::LeftButton);

    const std::size_t chapters = site_->books()[2].chapter_count;
    QCOMPARE(recorder.texts(),
             (QStringList{QStringLiteral("开始更新"),
                          QStringLiteral("下载完成（%1 章取自原有的下载）").arg(chapters)}));
    QCOMPARE(site_->requests(), requests_before + 1);  // the chapter list, and no chapter
    // The capture began after the first download, so this line can only come from the update.
    QVERIFY2(standard_error.text().find(std::to_string(chapters) +
                                        " chapters were taken from the earlier download") !=
                 std::string::npos,
             standard_error.text().c_str());
    QVERIFY(window_->update_btn->isEnabled());
    QCOMPARE(read_utf8(QStringLiteral("雾城来信/雾城来信.txt")),
             QString::fromStdString(bookspider::to_host_line_endings(site_->book_text(2))));
  }

  // Two hits of one name that are different books: 更新 follows the one the
  // folder holds, and a download of the other leaves that folder alone and
  // says where the book went.
  void another_book_of_the_same_name_is_not_the_folders() {
    fault_site_ = std::make_unique<ChapterFaultSite>();
    open_window(fault_site_->base_url());
    const QString base = QString::fromStdString(fault_site_->base_url());
    const QString name = QStringLiteral("试读之书");
    // The two rows share their name and differ in author and address. The author is what the
    // second book's folder is later named with.
    window_->init_tree(nullptr, {{name, "", QStringLiteral("甲"), "", base + "whole/"},
                                 {name, "", QStringLiteral("乙"), "", base + "other/"}});
    const guitest::CapturedStandardError standard_error;
    click_row(*window_, 0);
    {
      MessageBoxRecorder recorder(*window_->package_btn);
      QTest::mouseClick(window_->package_btn, Qt::LeftButton);
      QCOMPARE(recorder.texts(), (QStringList{start_text, QStringLiteral("下载完成")}));
    }
    QVERIFY(window_->update_btn->isEnabled());
    const QString first_book = read_utf8(name + "/" + name + ".txt");
    click_row(*window_, 1);
    QVERIFY(!window_->update_btn->isEnabled());  // another book: nothing of it is downloaded
    MessageBoxRecorder recorder(*window_->package_btn);

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(),
             (QStringList{start_text, QStringLiteral("下载完成。“试读之书”里是另一本同名的书，"
                                                     "这本书在“试读之书（乙）”里")}));
    QCOMPARE(read_utf8(name + "/" + name + ".txt"), first_book);
    // The second book has chapters 7 and 8 and the first 0 to 2, so any mixing of the two folders
    // would show in the text.
    QCOMPARE(read_utf8(QStringLiteral("试读之书（乙）/试读之书（乙）.txt")),
             ChapterFaultSite::book_text_of(7) + ChapterFaultSite::book_text_of(8));
    QVERIFY(window_->update_btn->isEnabled());  // row 1's book has its folder now
    // Back on the first row the button must still be enabled: each book is matched to its own
    // folder, not to whichever was downloaded last.
    click_row(*window_, 0);
    QVERIFY(window_->update_btn->isEnabled());
  }

  // A list shorter than the book: the reader is asked, and the book is
  // replaced only when they say yes.
  void a_shorter_list_replaces_the_book_only_when_the_reader_says_so() {
    fault_site_ = std::make_unique<ChapterFaultSite>();
    open_window(fault_site_->base_url());
    const QString link = QString::fromStdString(fault_site_->base_url()) + "shrinking/";
    window_->init_tree(nullptr, {{QStringLiteral("试读之书"), "", "", "", link}});
    click_row(*window_, 0);
    const guitest::CapturedStandardError standard_error;
    {
      MessageBoxRecorder recorder(*window_->package_btn);
      QTest::mouseClick(window_->package_btn, Qt::LeftButton);
    }
    const QString book_file = QStringLiteral("试读之书/试读之书.txt");
    const QString whole = read_utf8(book_file);
    // The baseline: all three chapters are in the book before the list shrinks.
    QCOMPARE(whole, ChapterFaultSite::book_text_of(0) + ChapterFaultSite::book_text_of(1) +
                        ChapterFaultSite::book_text_of(2));
    fault_site_->list_only(2);
    const QString question = QStringLiteral(
        "章节列表只有 2 章，少于已下载的 3 章。网站可能暂时只列出了一部分。\n"
        "仍要用这 2 章替换原有的书吗？");
    {
      // The recorder presses No at the question; the empty function means nothing else is done
      // when a box appears.
      MessageBoxRecorder recorder(*window_->package_btn, {}, QMessageBox::No);
      QTest::mouseClick(window_->update_btn, Qt::LeftButton);
      QCOMPARE(recorder.texts(),
               (QStringList{QStringLiteral("开始更新"), question,
                            QStringLiteral("未下载：章节列表只有 2 章，少于已下载的 3 章，"
                                           "原有的书保持不变")}));
      // Boxes are recorded in order: 0 is the start box, 1 the question, 2 the outcome.
      QCOMPARE(recorder.titles().at(1), QStringLiteral("章节变少"));
      QCOMPARE(read_utf8(book_file), whole);
    }
    MessageBoxRecorder recorder(*window_->package_btn, {}, QMessageBox::Yes);

    QTest::mouseClick(window_->update_btn, Qt::LeftButton);

    // Two chapters reused after the refused attempt shows that answering No also left the stored
    // chapters usable.
    QCOMPARE(recorder.texts(), (QStringList{QStringLiteral("开始更新"), question,
                                            QStringLiteral("下载完成（2 章取自原有的下载）")}));
    // The third chapter, downloaded earlier but no longer listed, is gone from the book.
    QCOMPARE(read_utf8(book_file),
             ChapterFaultSite::book_text_of(0) + ChapterFaultSite::book_text_of(1));
  }

  // A scheduled update has the book: the run writes nothing, says so, and
  // its bar does not show the chapters as if they were downloaded.
  void book_held_by_another_run_is_left_to_it() {
    open_window(site_->base_url());
    search(QStringLiteral("雾城来信"));
    click_row(*window_, 0);
    // The folder has to exist before a lock file can be created in it.
    QVERIFY(QDir().mkdir(QStringLiteral("雾城来信")));
    // Kept in a local until the test ends, so the lock is held throughout the click. It is taken
    // in the test's own process, so the run must respect even a lock held there.
    const auto held = bookspider::FolderLock::try_take(bookspider::utf8_path("雾城来信/download.lock"));
    QVERIFY(held.has_value());
    MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(), (QStringList{start_text, QStringLiteral("这本书正在下载")}));
    QCOMPARE(window_->status_line->text(), QStringLiteral("这本书正在下载"));
    QCOMPARE(window_->progress_bar->value(), 0);
    // The lock file made above is the only entry: the refused run left neither a cache nor a book.
    QCOMPARE(QDir(QStringLiteral("雾城来信")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("download.lock")});
    QVERIFY(window_->package_btn->isEnabled());
  }

  void error_from_the_run_is_reported_and_ends_the_command() {
    open_window(site_->base_url());
    search(QStringLiteral("雾城来信"));
    click_row(*window_, 0);
    // A plain file where the book's folder would go: the run refuses to touch it.
    QFile in_the_way(QStringLiteral("雾城来信"));
    QVERIFY(in_the_way.open(QIODevice::WriteOnly));
    in_the_way.write("读者的笔记");
    // Closed before the run, so the text is on disk and no open handle of the test is what stops
    // the run.
    in_the_way.close();
    MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    // An error shows no completion box; it is found on standard error instead, and the button must
    // be enabled again all the same.
    QCOMPARE(recorder.texts(), QStringList{start_text});
    QVERIFY2(standard_error.text().find("error: ") != std::string::npos,
             standard_error.text().c_str());
    QVERIFY(window_->package_btn->isEnabled());
    QCOMPARE(read_utf8(QStringLiteral("雾城来信")), QStringLiteral("读者的笔记"));
  }

 private:
  // Call it once the site has started, as the window is given the site's address when it is made.
  void open_window(const std::string& base_url) {
    window_ = std::make_unique<BookDownload>(base_url, guitest::short_limits());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // The rows are in the table when this returns, as the tests read them straight away.
  void search(const QString& title) {
    type_text(*window_->search_entry, title);
    QTest::mouseClick(&guitest::search_button(*window_), Qt::LeftButton);
  }

  // Members are destroyed in reverse order, so the window goes first and the directory last, the
  // same order as in cleanup().
  std::unique_ptr<guitest::TemporaryWorkingDirectory> work_dir_;
  std::unique_ptr<testsite::DemoSite> site_;
  std::unique_ptr<ChapterFaultSite> fault_site_;
  std::unique_ptr<BookDownload> window_;
};

// Creates a QApplication, which the window's widgets and message boxes need.
QTEST_MAIN(DownloadTest)
#include "download_test.moc"
