// The search controls: what "搜索", Enter and the channel list do to the hit table.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "biquge_channel_file.h"
#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/window/book_download.h"
#include "bookspider/store/files.h"
#include "demo_site.h"
#include "learning_site.h"
#include "message_box_recorder.h"
#include "paint_counter.h"
#include "queued_input.h"
#include "same_pages_channel.h"
#include "search_site.h"
#include "test_environment.h"
#include "window_actions.h"

using bookdownload::BookDownload;
using bookdownload::BookRow;
using guitest::search_button;
using guitest::table_rows;
using guitest::type_text;

namespace {

// Rows the table holds before a command runs, so a command that wrongly
// keeps, drops or appends to them shows.
const QList<BookRow> earlier_rows = {
    {"旧书甲", "第1章", "某甲", "2020-01-01", "http://127.0.0.1:1/a/", "笔趣阁"},
    {"旧书乙", "第2章", "某乙", "2020-01-02", "http://127.0.0.1:1/b/", "笔趣阁"},
};

BookRow row_of(const testsite::SearchHit& hit, const QString& channel = QStringLiteral("笔趣阁")) {
  return {QString::fromStdString(hit.book_name), QString::fromStdString(hit.latest_chapter),
          QString::fromStdString(hit.author),    QString::fromStdString(hit.update),
          QString::fromStdString(hit.book_url),  channel};
}

}  // namespace

class SearchTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    use_own_reader_folders();
    site_ = std::make_unique<testsite::DemoSite>();
    site_->start();
    window_ = std::make_unique<BookDownload>(site_->base_url(), guitest::short_limits());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->init_tree(nullptr, earlier_rows);
  }

  void cleanup() {
    window_.reset();
    site_.reset();
    remove_reader_folder();
    reader_home_.reset();
  }

  void search_lists_the_hits_in_page_order_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::vector<std::size_t>>("books");  // demo site books, in page order
    // The demo site lists 青云剑歌, 星河 旅人, 雾城来信, 青云客栈, 江湖夜雨灯, 山海 青云录;
    // "山海 青云录" sorts first by code point, so a sorted table would show.
    QTest::newRow("several hits") << QStringLiteral("青云") << std::vector<std::size_t>{0, 3, 5};
    QTest::newRow("space inside the title")
        << QStringLiteral("山海 青云") << std::vector<std::size_t>{5};
    QTest::newRow("found by author") << QStringLiteral("墨川") << std::vector<std::size_t>{0, 3};
    QTest::newRow("no hits") << QStringLiteral("无此书 名") << std::vector<std::size_t>{};
  }

  void search_lists_the_hits_in_page_order() {
    QFETCH(QString, title);
    QFETCH(std::vector<std::size_t>, books);

    type_text(*window_->search_entry, title);
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);

    QList<BookRow> expected;
    for (const std::size_t book : books) expected.append(row_of(site_->hit(book)));
    QCOMPARE(table_rows(*window_), expected);
    QCOMPARE(site_->requests(), std::size_t{1});
  }

  void empty_entry_sends_nothing() {
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);

    QCOMPARE(site_->requests(), std::size_t{0});
    QCOMPARE(table_rows(*window_), earlier_rows);
  }

  // An address typed in the title box shows that book as the one hit, read
  // with no channel file: the picker says 自动识别, and "开始下载" writes
  // the book the site holds.
  void an_address_shows_its_book_learned_from_its_pages() {
    testsite::LearningSiteOptions options;
    options.gbk = true;
    options.chapters = 8;
    const testsite::LearningSite learning(options);
    type_text(*window_->search_entry, QString::fromStdString(learning.book_url()));
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);

    const QList<BookRow> expected = {{QString::fromStdString(learning.book_name()), QString(),
                                      QString::fromStdString(learning.author()), QString(),
                                      QString::fromStdString(learning.book_url()),
                                      QStringLiteral("自动识别")}};
    QCOMPARE(table_rows(*window_), expected);
    QCOMPARE(window_->channel->currentText(), QStringLiteral("自动识别"));
    QCOMPARE(site_->requests(), std::size_t{0});
  }

  // An address whose page shows no book: the table keeps its rows and the
  // status line says what could not be decided.
  void an_address_that_shows_no_book_keeps_the_rows() {
    testsite::LoopbackServer empty;
    empty.server().Get("/book/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><body><a href=\"/\">首页</a></body></html>", "text/html; charset=utf-8");
    });
    empty.start();
    type_text(*window_->search_entry, QString::fromStdString(empty.base_url() + "book/"));
    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    QCOMPARE(table_rows(*window_), earlier_rows);
    QCOMPARE(window_->channel->currentIndex(), 0);
    const QString said = window_->status_line->text();
    QVERIFY2(said.contains(QStringLiteral("no chapter list found")) &&
                 said.contains(QStringLiteral("learn-channel")),
             qPrintable(said));
  }

  void enter_does_not_search() {
    type_text(*window_->search_entry, QStringLiteral("青云"));
    QTest::keyClick(window_->search_entry, Qt::Key_Return);
    QTest::keyClick(window_->search_entry, Qt::Key_Enter);
    // Enter in the channel's text field chooses no entry either.
    QTest::keyClick(window_->channel->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();

    QCOMPARE(site_->requests(), std::size_t{0});
    QCOMPARE(table_rows(*window_), earlier_rows);
    QCOMPARE(window_->channel->count(), 2);  // the built-in channel and 全部渠道
  }

  void failed_search_keeps_the_rows_data() {
    QTest::addColumn<bool>("site_reachable");
    QTest::newRow("site unreachable") << false;
    QTest::newRow("page with fewer update times than links") << true;
  }

  void failed_search_keeps_the_rows() {
    QFETCH(bool, site_reachable);
    // A result page whose fourth column is missing: the search must fail as a whole.
    testsite::LoopbackServer faulty;
    faulty.server().Post("/modules/article/waps.php",
                         [](const httplib::Request&, httplib::Response& response) {
                           response.set_content(
                               "<table><tr><td class=\"even\"><a href=\"http://127.0.0.1:1/x/\">"
                               "书</a></td><td class=\"odd\"><a href=\"#\">第1章</a></td>"
                               "<td class=\"even\">作者</td></tr></table>",
                               "text/html; charset=utf-8");
                         });
    faulty.start();
    const std::string address = faulty.base_url();
    if (!site_reachable) faulty.stop();

    BookDownload window(address, guitest::short_limits());
    window.init_tree(nullptr, earlier_rows);
    window.search_entry->setText(QStringLiteral("书"));
    guitest::MessageBoxRecorder recorder(*window.package_btn);
    guitest::CapturedStandardError standard_error;

    QTest::mouseClick(&search_button(window), Qt::LeftButton);

    QCOMPARE(table_rows(window), earlier_rows);
    QVERIFY2(standard_error.text().find("error: ") != std::string::npos,
             standard_error.text().c_str());
    QCOMPARE(recorder.texts(), QStringList{});
  }

  void search_answered_with_an_error_status_says_so_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("moved");  // the search page answers 301 to a new address first
    QTest::newRow("404") << 404 << false;
    QTest::newRow("404 at the address it moved to") << 404 << true;
    QTest::newRow("200 without hits") << 200 << false;
  }

  void search_answered_with_an_error_status_says_so() {
    QFETCH(int, status);
    QFETCH(bool, moved);
    testsite::LoopbackServer server;
    const auto answer = [status](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(testsite::search_page({}), "text/html; charset=utf-8");
    };
    server.server().Post("/modules/article/waps.php",
                         [&](const httplib::Request& request, httplib::Response& response) {
                           if (!moved) return answer(request, response);
                           response.status = 301;
                           response.set_header("Location", server.base_url() + "new/search.php");
                         });
    server.server().Post("/new/search.php", answer);
    server.start();
    BookDownload window(server.base_url(), guitest::short_limits());
    window.init_tree(nullptr, earlier_rows);
    window.status_line->setText(QStringLiteral("上一次的状态"));
    window.search_entry->setText(QStringLiteral("书"));
    guitest::MessageBoxRecorder recorder(*window.package_btn);

    QTest::mouseClick(&search_button(window), Qt::LeftButton);

    if (status == 200) {
      // A site that has no such book: the table shows no hits, and no failure is claimed.
      QCOMPARE(table_rows(window), QList<BookRow>{});
      QCOMPARE(window.status_line->text(), QString());
    } else {
      const std::string final_address =
          server.base_url() + (moved ? "new/search.php" : "modules/article/waps.php");
      QCOMPARE(table_rows(window), earlier_rows);
      QCOMPARE(window.status_line->text(),
               QStringLiteral("搜索失败：网站回答 %1（%2）")
                   .arg(status)
                   .arg(QString::fromStdString(final_address)));
    }
    QCOMPARE(recorder.texts(), QStringList{});
  }

  // A site that turns the search away as too soon after another: the foot
  // says how long it asked to wait, and the search asked once more fills the table.
  void search_the_site_makes_wait_says_so_then_shows_the_hits() {
    testsite::LoopbackServer server;
    int searches = 0;  // on the server's thread, read once it has answered
    const testsite::SearchHit hit{"青云志", "/book/1/", "第一章", "萧鼎", "2024"};
    server.server().Post("/modules/article/waps.php",
                         [&](const httplib::Request&, httplib::Response& response) {
                           response.set_content(
                               ++searches == 1
                                   ? "<html><body>对不起，两次搜索的间隔时间不得少于 1 秒</body></html>"
                                   : testsite::search_page({hit}),
                               "text/html; charset=utf-8");
                         });
    server.start();
    BookDownload window(server.base_url(), guitest::short_limits());
    window.init_tree(nullptr, earlier_rows);
    window.search_entry->setText(QStringLiteral("青云"));
    QStringList messages;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& message) { messages.append(message); });

    QTest::mouseClick(&search_button(window), Qt::LeftButton);

    QVERIFY2(messages.contains(QStringLiteral("搜索太频繁，网站要求等待 1 秒后再搜索…")),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(searches, 2);
    QCOMPARE(table_rows(window), QList<BookRow>{row_of(hit)});
    QCOMPARE(window.statusBar()->currentMessage(), QString());
  }

  void slow_search_keeps_the_window_painted_and_takes_no_second_search() {
    site_->set_answer_delay(std::chrono::milliseconds(500));
    type_text(*window_->search_entry, QStringLiteral("青云"));
    QPushButton& button = search_button(*window_);
    QSignalSpy searches(&button, &QPushButton::clicked);
    int ticks_while_waiting = 0;
    bool controls_disabled_throughout = true;
    bool clicked_while_waiting = false;
    const guitest::PaintCounter status_bar_paints(*window_->statusBar());
    int paints_while_waiting = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (site_->requests() == 0) return;  // the search has not been sent yet
      ++ticks_while_waiting;
      paints_while_waiting = status_bar_paints.count();
      controls_disabled_throughout = controls_disabled_throughout && !button.isEnabled() &&
                                     !window_->search_entry->isEnabled() &&
                                     !window_->package_btn->isEnabled() &&
                                     !window_->channel->isEnabled();
      if (!clicked_while_waiting) {
        guitest::queue_click(button, button.rect().center());
        clicked_while_waiting = true;
      }
    });
    watcher.start(10);

    QTest::mouseClick(&button, Qt::LeftButton);
    watcher.stop();
    QTest::qWait(100);  // input still queued, if any, arrives now

    // The session calls back at least every 100 ms while the site takes 500 ms.
    QVERIFY2(
        ticks_while_waiting >= 3,
        qPrintable(
            QStringLiteral("%1 timer ticks while the search waited").arg(ticks_while_waiting)));
    QVERIFY(controls_disabled_throughout);
    QVERIFY(clicked_while_waiting);
    QVERIFY2(paints_while_waiting >= 1, "the window was not repainted while the search waited");
    QCOMPARE(searches.count(), 1);  // the test's own click
    QCOMPARE(site_->requests(), std::size_t{1});
    QCOMPARE(table_rows(*window_).size(), 3);
    QVERIFY(button.isEnabled());
    QVERIFY(window_->search_entry->isEnabled());
    QVERIFY(window_->package_btn->isEnabled());
    QCOMPARE(window_->statusBar()->currentMessage(), QString());
  }

  void closing_during_a_search_abandons_it() {
    site_->set_answer_delay(std::chrono::milliseconds(1500));
    type_text(*window_->search_entry, QStringLiteral("青云"));
    bool close_queued = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (close_queued || site_->requests() == 0) return;
      guitest::queue_close(*window_);
      close_queued = true;
    });
    closer.start(10);
    guitest::MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(&search_button(*window_), Qt::LeftButton);
    closer.stop();

    QVERIFY(close_queued);
    QVERIFY(!window_->isVisible());
    // Abandoned, not awaited: the hits never replace the rows, and the
    // abandoned request is no error to report.
    QCOMPARE(table_rows(*window_), earlier_rows);
    QCOMPARE(standard_error.text(), std::string());
    QCOMPARE(recorder.texts(), QStringList{});
  }

  void choosing_the_channel_empties_the_table() {
    window_->search_entry->setText(QStringLiteral("青云"));
    guitest::choose_channel(*window_, 0);

    QCOMPARE(table_rows(*window_), QList<BookRow>{});
    QCOMPARE(window_->search_entry->text(), QStringLiteral("青云"));
    QCOMPARE(window_->channel->currentText(), QStringLiteral("笔趣阁"));
    QCOMPARE(site_->requests(), std::size_t{0});
  }

  // A channel file in the reader's folder, for another demo site: the picker
  // lists it (and not a file it cannot take), choosing it empties the table,
  // the search asks its site alone, and the next window starts on it.
  void choosing_a_channel_from_the_folder_searches_its_site() {
    testsite::DemoSite other;
    other.start();
    const std::filesystem::path folder = bookdownload::reader_folder() / "channels";
    std::filesystem::create_directories(folder);
    write_file(folder / "other.toml",
               testsite::same_pages_channel(biquge_channel_file, "另一站", other.base_url()));
    write_file(folder / "broken.toml", "name = \"坏站\"\nroot = [unclosed\n");

    std::unique_ptr<BookDownload> window;
    {
      const guitest::CapturedStandardError standard_error;
      window = std::make_unique<BookDownload>(site_->base_url(), guitest::short_limits());
      QVERIFY2(standard_error.text().find("broken.toml:2:") != std::string::npos,
               standard_error.text().c_str());
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(guitest::channel_names(*window),
             (QStringList{QStringLiteral("笔趣阁"), QStringLiteral("另一站"),
                          QStringLiteral("全部渠道")}));
    window->init_tree(nullptr, earlier_rows);
    window->search_entry->setText(QStringLiteral("青云"));

    guitest::choose_channel(*window, 1);
    QCOMPARE(table_rows(*window), QList<BookRow>{});
    QCOMPARE(window->channel->currentText(), QStringLiteral("另一站"));

    QTest::mouseClick(&search_button(*window), Qt::LeftButton);
    QList<BookRow> expected;
    for (const std::size_t book : {0u, 3u, 5u}) {
      expected.append(row_of(other.hit(book), QStringLiteral("另一站")));
    }
    QCOMPARE(table_rows(*window), expected);
    QCOMPARE(other.requests(), std::size_t{1});
    QCOMPARE(site_->requests(), std::size_t{0});

    window.reset();
    const BookDownload next(site_->base_url(), guitest::short_limits());
    QCOMPARE(next.channel->currentText(), QStringLiteral("另一站"));
  }

  // 全部渠道: the built-in channel and another site's channel each give the
  // demo books, shown book by book with both channels' rows together; a
  // silent site is named on the status line once its deadline is past,
  // without holding the others; the next window starts on 全部渠道.
  void searching_every_channel_shows_each_books_hits_together() {
    testsite::DemoSite other;
    other.start();
    testsite::SearchSite silent({{"青云剑歌", "墨川"}}, std::chrono::milliseconds(0), /*silent=*/true);
    silent.start();
    const std::filesystem::path folder = bookdownload::reader_folder() / "channels";
    std::filesystem::create_directories(folder);
    write_file(folder / "other.toml",
               testsite::same_pages_channel(biquge_channel_file, "另一站", other.base_url()));
    write_file(folder / "silent.toml", silent.channel_file("沉默站"));
    bookspider::Limits limits = guitest::short_limits();
    limits.channel_search_deadline = std::chrono::seconds(1);
    auto window = std::make_unique<BookDownload>(site_->base_url(), limits);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(guitest::channel_names(*window).last(), QStringLiteral("全部渠道"));
    guitest::choose_channel(*window, 3);
    QCOMPARE(window->channel->currentText(), QStringLiteral("全部渠道"));

    type_text(*window->search_entry, QStringLiteral("青云"));
    QTest::mouseClick(&search_button(*window), Qt::LeftButton);

    const QList<BookRow> rows = table_rows(*window);
    QCOMPARE(rows.size(), 6);
    const std::size_t books[] = {0, 3, 5};
    for (int i = 0; i < 3; ++i) {
      QList<BookRow> pair{rows[2 * i], rows[2 * i + 1]};
      std::sort(pair.begin(), pair.end(), [](const BookRow& a, const BookRow& b) { return a.last() < b.last(); });
      QCOMPARE(pair, (QList<BookRow>{row_of(other.hit(books[i]), QStringLiteral("另一站")),
                                     row_of(site_->hit(books[i]), QStringLiteral("笔趣阁"))}));
    }
    QVERIFY2(window->status_line->text().contains(QStringLiteral("沉默站 未在 1 秒内回答")),
             qPrintable(window->status_line->text() + QLatin1Char('\n') +
                        window->status_line->toolTip()));
    QCOMPARE(site_->requests(), std::size_t{1});
    QCOMPARE(other.requests(), std::size_t{1});
    QCOMPARE(silent.searches(), 1);

    window.reset();
    const BookDownload next(site_->base_url(), limits);
    QCOMPARE(next.channel->currentText(), QStringLiteral("全部渠道"));
  }

 private:
  static void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    QVERIFY2(out.flush().good(), path.string().c_str());
  }

  // The reader's folders are the test's own: a fresh configuration and data
  // folder for each test (on Windows, Qt's test folders, emptied after).
  void use_own_reader_folders() {
    reader_home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(reader_home_->isValid());
#ifdef Q_OS_WIN
    QStandardPaths::setTestModeEnabled(true);
#else
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      qputenv(variable, QFile::encodeName(reader_home_->path()));
    }
    const QString folder =
        QString::fromStdString(bookspider::path_text(bookdownload::reader_folder()));
    QVERIFY2(folder.startsWith(reader_home_->path()), qPrintable(folder));
#endif
  }

  void remove_reader_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(bookdownload::reader_folder(), ignored);
  }

  std::unique_ptr<QTemporaryDir> reader_home_;
  std::unique_ptr<testsite::DemoSite> site_;
  std::unique_ptr<BookDownload> window_;
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
