// The page "书架": what it lists, what "检查更新" finds, what "全部更新" and
// its stop do to the books, and the choices the window keeps for the next
// one (the files a download writes, the books folder).
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "bookdownload/window/book_download.h"
#include "bookspider/pages/text.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "message_box_recorder.h"
#include "queued_input.h"
#include "shelf_site.h"
#include "test_environment.h"
#include "window_actions.h"

using bookdownload::BookDownload;
using bookdownload::ShelfPage;
using guitest::MessageBoxRecorder;
using namespace std::chrono_literals;

namespace {

// The site's books, in the order the shelf lists them (by name).
constexpr std::size_t north = 0;  // 北风: downloaded with its record, grows from 5 chapters
constexpr std::size_t south = 1;  // 南山: downloaded before records were kept, 4 chapters
constexpr std::size_t west = 2;   // 西岭: its record names a channel that is gone

const QString dash = QStringLiteral("—");

QByteArray read_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray host_bytes(const std::string& text) {
  return QByteArray::fromStdString(bookspider::to_host_line_endings(text));
}

// The shelf table's rows, each the texts of its columns.
QList<QStringList> shelf_rows(const BookDownload& window) {
  QList<QStringList> rows;
  const QTreeWidget& table = *window.shelf->table;
  for (int i = 0; i < table.topLevelItemCount(); ++i) {
    QStringList row;
    for (int column = 0; column < table.columnCount(); ++column) {
      row.append(table.topLevelItem(i)->text(column));
    }
    rows.append(row);
  }
  return rows;
}

QStringList shelf_column(const BookDownload& window, int column) {
  QStringList texts;
  for (const QStringList& row : shelf_rows(window)) texts.append(row.at(column));
  return texts;
}

QString text_of(const std::filesystem::path& path) {
  return QString::fromStdString(bookspider::path_text(path));
}

// "最后更新" as the shelf should show it for a book file.
QString changed_text(const QString& file) {
  return QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Runs `tick` every 10 ms while it lives: what the test sees during a run.
class Watcher {
 public:
  explicit Watcher(std::function<void()> tick) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
    timer_.start(10);
  }
  void stop() { timer_.stop(); }

 private:
  QTimer timer_;
};

// Chooses entry `row` of a combo box with the arrow keys, each step an
// entry the reader passes through. (A click in the open list is lost now and
// then on an X display, where the list takes a click soon after it opens
// for the end of the one that opened it.)
void choose_entry(QComboBox& box, int row) {
  box.setFocus();
  for (int step = 0; step < box.count() && box.currentIndex() != row; ++step) {
    QTest::keyClick(&box, box.currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
  }
  QCOMPARE(box.currentIndex(), row);
}

}  // namespace

class ShelfTest : public QObject {
  Q_OBJECT

 public slots:
  // Stands in for the system's opener of local files (QDesktopServices).
  void record_opened(const QUrl& url) { opened_.append(url); }

 private slots:
  void initTestCase() {
    // Qt's own file dialog, which a test can answer, on every platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }

  void init() {
    books_ = std::make_unique<guitest::TemporaryWorkingDirectory>();
    QVERIFY(books_->isValid());
    site_ = std::make_unique<guitest::ShelfSite>(std::vector<guitest::ShelfSite::Book>{
        {"北风", "林北", 5}, {"南山", "苏南", 4}, {"西岭", "顾西", 3}});
  }

  void cleanup() {
    window_.reset();  // first: a site stops once the scraper's connections have closed
    site_.reset();
    books_.reset();
    opened_.clear();
  }

  void shelf_lists_books_with_and_without_record() {
    download(north);
    download(south, without_record);
    open_window();

    show_shelf();

    QCOMPARE(shelf_rows(*window_),
             (QList<QStringList>{
                 {"北风", "林北", "笔趣阁", "5", changed_text(book_file(north)), dash},
                 {"南山", dash, "笔趣阁", "4", changed_text(book_file(south)), dash},
             }));
    QVERIFY(window_->shelf->check_button->isEnabled());
    QVERIFY(!window_->shelf->open_button->isEnabled());  // no book selected
  }

  void check_counts_the_new_chapters_of_each_book() {
    download(north);
    download(south, without_record);
    download(west, with_channel(QStringLiteral("已删除的站")));
    site_->set_chapters(north, 8);
    open_window();
    show_shelf();
    const auto chapter_requests = [&] {
      return QList<std::size_t>{site_->chapter_requests(north), site_->chapter_requests(south),
                                site_->chapter_requests(west)};
    };
    const QList<std::size_t> requests_before = chapter_requests();
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->shelf->check_button, Qt::LeftButton);

    QCOMPARE(shelf_column(*window_, ShelfPage::name), (QStringList{"北风", "南山", "西岭"}));
    QCOMPARE(shelf_column(*window_, ShelfPage::new_chapters),
             (QStringList{"3", "0", QStringLiteral("检查失败")}));
    QVERIFY2(window_->shelf->table->topLevelItem(2)->toolTip(ShelfPage::new_chapters).contains(
                 QStringLiteral("已删除的站")),
             "the failed check does not say why");
    QCOMPARE(window_->status_line->text(),
             QStringLiteral("检查完成：1 本书有新章节，1 本检查失败"));
    // Lists and the search for the book without record, and no chapter.
    QCOMPARE(chapter_requests(), requests_before);
    QVERIFY(!window_->shelf->stop_button->isEnabled());
    QVERIFY(window_->shelf->check_button->isEnabled());
  }

  void update_all_completes_the_grown_book_and_leaves_the_other() {
    download(north);
    download(south, without_record);
    site_->set_chapters(north, 8);
    open_window();
    show_shelf();
    const QByteArray south_before = read_bytes(book_file(south));
    const QDateTime south_changed = QFileInfo(book_file(south)).lastModified();
    const QStringList south_files = folder_entries(south);
    MessageBoxRecorder recorder(*window_->shelf->update_all_button);
    const guitest::CapturedStandardError standard_error;

    // Not checked before: "全部更新" checks first.
    QTest::mouseClick(window_->shelf->update_all_button, Qt::LeftButton);

    const QString done = QStringLiteral("全部更新完成：1 本书已更新");
    QCOMPARE(recorder.texts(), QStringList{done});
    QCOMPARE(recorder.download_button_states(), QList<bool>{true});
    QCOMPARE(window_->status_line->text(), done);
    QCOMPARE(read_bytes(book_file(north)), host_bytes(site_->book_text(north, 8)));
    // Only the new chapters were fetched, and the book stays a text file alone.
    QCOMPARE(site_->chapter_requests(north), std::size_t{5 + 3});
    QVERIFY(!QFile::exists(book_path(north, ".epub")));
    QCOMPARE(read_bytes(book_file(south)), south_before);
    QCOMPARE(QFileInfo(book_file(south)).lastModified(), south_changed);
    QCOMPARE(folder_entries(south), south_files);
    QCOMPARE(site_->chapter_requests(south), std::size_t{4});  // its first download's
    // The shelf is read again: the grown book holds every chapter now.
    QCOMPARE(shelf_column(*window_, ShelfPage::chapters), (QStringList{"8", "4"}));
    QCOMPARE(shelf_column(*window_, ShelfPage::new_chapters), (QStringList{"0", "0"}));
    QCOMPARE(window_->progress_bar->value(), 3);
    QCOMPARE(window_->progress_bar->maximum(), 3);
  }

  // The reader renamed a book's folder and has another book of that name
  // in the folder of the name: 全部更新 updates the renamed one in its own
  // folder, in its own file, and leaves the other.
  void update_all_updates_a_renamed_folder_and_not_the_folder_of_its_name() {
    site_ = std::make_unique<guitest::ShelfSite>(
        std::vector<guitest::ShelfSite::Book>{{"北风", "林北", 5}, {"北风", "别人", 3}});
    download(0);
    QDir books = books_->dir();
    QVERIFY(books.rename(QStringLiteral("北风"), QStringLiteral("北风(林北)")));
    download(1);
    site_->set_chapters(0, 8);
    const QString other_book = books.filePath(QStringLiteral("北风/北风.txt"));
    const QByteArray other_before = read_bytes(other_book);
    open_window();
    show_shelf();
    MessageBoxRecorder recorder(*window_->shelf->update_all_button);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->shelf->update_all_button, Qt::LeftButton);

    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("全部更新完成：1 本书已更新")});
    QCOMPARE(read_bytes(other_book), other_before);
    QCOMPARE(read_bytes(books.filePath(QStringLiteral("北风(林北)/北风.txt"))),
             host_bytes(site_->book_text(0, 8)));
    QCOMPARE(QDir(books.filePath(QStringLiteral("北风(林北)"))).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("book.toml"), QStringLiteral("北风.txt")}));
    QCOMPARE(site_->chapter_requests(0), std::size_t{5 + 3});
    QCOMPARE(site_->chapter_requests(1), std::size_t{3});
  }

  void stopping_update_all_keeps_the_book_under_way_data() {
    QTest::addColumn<bool>("by_closing");  // the close question's "退出", else "停止"
    QTest::newRow("停止") << false;
    QTest::newRow("closing the window") << true;
  }

  void stopping_update_all_keeps_the_book_under_way() {
    QFETCH(bool, by_closing);
    download(north);
    download(south, without_record);
    site_->set_chapters(north, 8);
    site_->set_chapters(south, 44);
    // The second book takes several rounds of the site's 8 answers at a time.
    site_->set_chapter_delay(250ms);
    open_window();
    show_shelf();
    const QByteArray south_before = read_bytes(book_file(south));
    bool stopped = false;
    Watcher watcher([&] {
      // Stopped once the second book has new chapters in, and before it ends.
      const bool second_book = window_->status_line->text().contains(QStringLiteral("第 2 / 2 本"));
      if (stopped || !second_book || window_->progress_bar->value() < 3 + 1) return;
      stopped = true;
      if (by_closing) {
        guitest::queue_close(*window_);
      } else {
        QPushButton& stop = *window_->shelf->stop_button;
        guitest::queue_click(stop, stop.rect().center());
      }
    });
    MessageBoxRecorder recorder(*window_->shelf->update_all_button, {}, QMessageBox::Yes);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->shelf->update_all_button, Qt::LeftButton);
    watcher.stop();

    QVERIFY(stopped);
    QCOMPARE(read_bytes(book_file(north)), host_bytes(site_->book_text(north, 8)));
    // The book under way keeps its earlier file (a run that went on would
    // have replaced it); nothing of the new one is in its place.
    QCOMPARE(read_bytes(book_file(south)), south_before);
    for (const QString& name : folder_entries(south)) {
      QVERIFY2(!name.endsWith(QStringLiteral(".new")) && !name.endsWith(QStringLiteral(".old")),
               qPrintable(name));
    }
    if (by_closing) {
      QCOMPARE(recorder.texts(), QStringList{QStringLiteral("下载尚未完成，确定退出吗？")});
      QVERIFY(!window_->isVisible());
      return;
    }
    QCOMPARE(recorder.texts().size(), 1);
    const QStringList lines = recorder.texts().front().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("全部更新已停止：已更新 1 / 2 本书"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("《南山》：下载已停止：")), qPrintable(lines[1]));
    QCOMPARE(window_->status_line->text(), lines[0]);
    QCOMPARE(shelf_column(*window_, ShelfPage::chapters), (QStringList{"8", "4"}));
    QCOMPARE(shelf_column(*window_, ShelfPage::new_chapters), (QStringList{"0", "40"}));
    QVERIFY(!window_->shelf->stop_button->isEnabled());
    QVERIFY(window_->shelf->update_all_button->isEnabled());
  }

  void open_hands_the_selected_book_to_the_system() {
    download(north);
    download(south, without_record);
    open_window();
    show_shelf();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record_opened");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    QTreeWidget& table = *window_->shelf->table;

    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualItemRect(table.topLevelItem(1)).center());
    QVERIFY(window_->shelf->open_button->isEnabled());
    QTest::mouseClick(window_->shelf->open_button, Qt::LeftButton);

    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(book_file(south))});
  }

  void books_go_to_the_documents_folder_until_one_is_chosen() {
    const guitest::TemporaryReaderFolders nothing_chosen;
    open_window();
    QCOMPARE(text_of(window_->books_folder()),
             text_of(guitest::path_of(
                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) /
                     bookspider::utf8_path("小说")));
    QVERIFY2(window_->folder_label->text().endsWith(QStringLiteral("小说")),
             qPrintable(window_->folder_label->text()));
  }

  // The 简繁 picker writes the selected book again, and only the book: the
  // chapter files stay as the site served them, so 原文 brings it back.
  void script_choice_rewrites_the_selected_book() {
    download(north);
    download(south);
    open_window();
    show_shelf();
    const QByteArray original = read_bytes(book_file(north));
    const QByteArray other = read_bytes(book_file(south));
    const QString cache = QFileInfo(book_file(north)).path() + QStringLiteral("/cache");
    const auto cache_bytes = [&] {
      QList<QByteArray> files;
      for (const QString& name : QDir(cache).entryList(QDir::Files, QDir::Name)) {
        files.append(read_bytes(cache + "/" + name));
      }
      return files;
    };
    const QList<QByteArray> cache_before = cache_bytes();
    QVERIFY(!cache_before.isEmpty());
    QTreeWidget& table = *window_->shelf->table;
    QComboBox& script = *window_->shelf->script;
    QVERIFY(!script.isEnabled());  // no book selected
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualItemRect(table.topLevelItem(0)).center());
    QCOMPARE(script.currentText(), QStringLiteral("原文"));
    const QString simplified = QStringLiteral("这");  // the test prose's most common of its kind
    QVERIFY(QString::fromUtf8(original).contains(simplified));

    choose_entry(script, script.findText(QStringLiteral("繁體")));

    const QString converted = QString::fromUtf8(read_bytes(book_file(north)));
    QVERIFY2(!converted.contains(simplified), qPrintable(window_->status_line->text()));
    QCOMPARE(converted.count(QStringLiteral("這")), QString::fromUtf8(original).count(simplified));
    QVERIFY(converted.startsWith(QStringLiteral("第1章")));
    QCOMPARE(cache_bytes(), cache_before);
    QCOMPARE(read_bytes(book_file(south)), other);
    QCOMPARE(bookspider::read_book_info(books_folder() / bookspider::utf8_path("北风"))->script,
             std::string("s2t"));
    // The same book stays selected, and the picker shows its choice.
    QVERIFY(window_->shelf->selected_row() == std::optional<std::size_t>(0));
    QCOMPARE(script.currentText(), QStringLiteral("繁體"));

    choose_entry(script, script.findText(QStringLiteral("原文")));

    QVERIFY2(read_bytes(book_file(north)) == original,
             qPrintable(script.currentText() + " / " + window_->status_line->text()));
  }

  // A first window takes EPUB and another folder; the next starts on both,
  // and its download goes there as an EPUB alone, and onto its shelf.
  void format_and_books_folder_are_kept_for_the_next_window() {
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    {
      open_window();
      QCOMPARE(window_->format_choice->currentText(), QStringLiteral("TXT"));  // the first time
      choose_entry(*window_->format_choice, 1);
      QCOMPARE(window_->format_choice->currentText(), QStringLiteral("EPUB"));
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        answer.stop();
        dialog->setDirectory(chosen.path());
        QMetaObject::invokeMethod(dialog, "accept");  // protected; a slot, as the dialog's button calls it
      });
      answer.start(20);
      QTest::mouseClick(window_->folder_button, Qt::LeftButton);
      QCOMPARE(text_of(window_->books_folder()), text_of(guitest::path_of(chosen.path())));
      QCOMPARE(window_->folder_label->toolTip(), QDir::toNativeSeparators(chosen.path()));
      window_.reset();
    }
    open_window();
    QCOMPARE(window_->format_choice->currentText(), QStringLiteral("EPUB"));
    QCOMPARE(text_of(window_->books_folder()), text_of(guitest::path_of(chosen.path())));
    guitest::type_text(*window_->search_entry, QStringLiteral("南山"));
    QTest::mouseClick(&guitest::search_button(*window_), Qt::LeftButton);
    guitest::click_row(*window_, 0);
    MessageBoxRecorder recorder(*window_->package_btn);
    const guitest::CapturedStandardError standard_error;

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(), (QStringList{QStringLiteral("开始下载"), QStringLiteral("下载完成")}));
    const QString folder = chosen.path() + QStringLiteral("/南山/");
    QVERIFY(QFileInfo(folder + QStringLiteral("南山.epub")).size() > 0);
    QVERIFY(!QFile::exists(folder + QStringLiteral("南山.txt")));
    QCOMPARE(books_->dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    // The shelf was read after the download, with its author from the hit.
    QCOMPARE(shelf_rows(*window_).size(), 1);
    QCOMPARE(shelf_rows(*window_).front().mid(0, 4), (QStringList{"南山", "苏南", "笔趣阁", "4"}));
  }

 private:
  // How a book's folder is left after its download, for the shelf to find.
  using FolderChange = std::function<void(const std::filesystem::path& folder)>;
  static void without_record(const std::filesystem::path& folder) {
    std::filesystem::remove(folder / bookspider::book_info_file_name);
  }
  static FolderChange with_channel(const QString& channel) {
    return [channel](const std::filesystem::path& folder) {
      bookspider::BookInfo info = *bookspider::read_book_info(folder);
      info.channel = channel.toStdString();
      bookspider::write_book_info(folder, info);
    };
  }

  // Downloads the site's book into the books folder as a reader did before.
  void download(std::size_t book, const FolderChange& change = {}) {
    bookspider::BiQuGe scraper(site_->base_url(), guitest::short_limits());
    scraper.books_folder = books_folder();
    std::ostringstream quiet;
    scraper.out = quiet;
    scraper.errors = quiet;
    const testsite::SearchHit hit = site_->hit(book);
    const bookspider::DownloadReport report =
        scraper.start(hit.book_name, hit.book_url, {}, hit.author);
    QVERIFY2(report.complete(), quiet.str().c_str());
    if (change) change(books_folder() / bookspider::utf8_path(hit.book_name));
  }

  std::filesystem::path books_folder() const { return guitest::path_of(books_->dir().path()); }
  QString book_path(std::size_t book, const char* extension) const {
    const QString name = QString::fromStdString(site_->hit(book).book_name);
    return books_->dir().filePath(name + "/" + name + QString::fromLatin1(extension));
  }
  QString book_file(std::size_t book) const { return book_path(book, ".txt"); }
  QStringList folder_entries(std::size_t book) const {
    return QDir(QFileInfo(book_file(book)).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  void open_window() {
    window_ = std::make_unique<BookDownload>(site_->base_url(), guitest::short_limits());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Clicks the tab "书架", as a reader does.
  void show_shelf() {
    QTabBar& tabs = *window_->pages->tabBar();
    QCOMPARE(tabs.tabText(1), QStringLiteral("书架"));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(1).center());
    QCOMPARE(window_->pages->currentWidget(), window_->shelf);
  }

  std::unique_ptr<guitest::TemporaryWorkingDirectory> books_;
  std::unique_ptr<guitest::ShelfSite> site_;
  std::unique_ptr<BookDownload> window_;
  QList<QUrl> opened_;
};

QTEST_MAIN(ShelfTest)
#include "shelf_test.moc"
