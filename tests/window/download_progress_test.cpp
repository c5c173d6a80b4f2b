// The window during a download from a slow site: it shows progress and keeps
// painting, takes no command meanwhile, and asks before it closes.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>

#include "bookdownload/window/book_download.h"
#include "bookspider/pages/text.h"
#include "demo_site.h"
#include "message_box_recorder.h"
#include "paint_counter.h"
#include "queued_input.h"
#include "test_environment.h"
#include "window_actions.h"

using bookdownload::BookDownload;
using guitest::click_row;
using guitest::MessageBoxRecorder;
using namespace std::chrono_literals;

namespace {

const QString start_text = QStringLiteral("开始下载");
const QString done_text = QStringLiteral("下载完成");
const QString close_question = QStringLiteral("下载尚未完成，确定退出吗？");

// The demo site's book of 40 chapters, and another one for a second row.
constexpr std::size_t long_book = 5;
constexpr std::size_t other_book = 0;
constexpr int long_book_chapters = 40;

bookdownload::BookRow row_of(const testsite::SearchHit& hit) {
  return {QString::fromStdString(hit.book_name), QString::fromStdString(hit.latest_chapter),
          QString::fromStdString(hit.author), QString::fromStdString(hit.update),
          QString::fromStdString(hit.book_url), QStringLiteral("笔趣阁")};
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `tick` every 10 ms while it lives: the test's eyes during a run, which
// only see anything if the window lets Qt process events.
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

struct BarSample {
  int value, maximum;
  QString line;
};

}  // namespace

class DownloadProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    work_dir_ = std::make_unique<guitest::TemporaryWorkingDirectory>();
    QVERIFY(work_dir_->isValid());
    site_ = std::make_unique<testsite::DemoSite>();
    site_->start();
    window_ = std::make_unique<BookDownload>(site_->base_url(), guitest::short_limits());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->init_tree(nullptr, {row_of(site_->hit(long_book)), row_of(site_->hit(other_book))});
    click_row(*window_, 0);
  }

  void cleanup() {
    window_.reset();
    site_.reset();
    work_dir_.reset();
  }

  void progress_bar_advances_while_the_window_paints() {
    site_->set_answer_delay(100ms);
    QList<BarSample> samples;
    const guitest::PaintCounter paints(*window_->progress_bar);
    int paints_at_first_sample = -1;
    Watcher watcher([&] {
      if (!window_->progress_bar->isVisible()) return;  // the run has not begun
      if (paints_at_first_sample < 0) paints_at_first_sample = paints.count();
      samples.append({window_->progress_bar->value(), window_->progress_bar->maximum(),
                      window_->status_line->text()});
    });
    int paints_during_run = 0;
    MessageBoxRecorder recorder(*window_->package_btn, [&](const QString& text) {
      if (text != done_text) return;
      watcher.stop();
      paints_during_run = paints.count() - paints_at_first_sample;
    });

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);

    QCOMPARE(recorder.texts(), (QStringList{start_text, done_text}));
    QList<int> counts_seen;  // chapter counts seen while the run was under way, in order
    bool saw_pass_line = false;
    for (const BarSample& sample : samples) {
      if (sample.maximum != long_book_chapters) continue;
      if (!counts_seen.isEmpty()) {
        QVERIFY2(sample.value >= counts_seen.last(), "the bar went backwards");
      }
      if (sample.value > 0 && sample.value < long_book_chapters &&
          (counts_seen.isEmpty() || counts_seen.last() != sample.value)) {
        counts_seen.append(sample.value);
      }
      saw_pass_line = saw_pass_line || sample.line.startsWith(QStringLiteral("第 1 轮：已下载 "));
    }
    // Seen between the first and the last chapter, at two counts at least.
    QVERIFY2(
        counts_seen.size() >= 2,
        qPrintable(QStringLiteral("counts seen: %1").arg(QString::number(counts_seen.size()))));
    QVERIFY(saw_pass_line);
    QVERIFY2(paints_during_run >= 2, "the bar was not repainted during the run");
    // After the run: the final count, and how it ended.
    QCOMPARE(window_->progress_bar->maximum(), long_book_chapters);
    QCOMPARE(window_->progress_bar->value(), long_book_chapters);
    QCOMPARE(window_->status_line->text(), done_text);
    QCOMPARE(read_file(book_file()), host_book_text());
  }

  void clicks_during_a_run_are_not_acted_upon() {
    site_->set_answer_delay(100ms);
    // A search for this title would replace the rows, a click on row 1 would
    // select it, and a second download would show a second start box.
    guitest::type_text(*window_->search_entry, QStringLiteral("墨川"));
    QPushButton& search_button = guitest::search_button(*window_);
    QTreeWidget& tree = *window_->tree;
    const QList<bookdownload::BookRow> rows_before = guitest::table_rows(*window_);
    const std::size_t requests_before = site_->requests();
    QSignalSpy searches(&search_button, &QPushButton::clicked);
    QSignalSpy downloads(window_->package_btn, &QPushButton::clicked);
    QSignalSpy selection_changes(&tree, &QTreeWidget::itemSelectionChanged);
    bool clicked_during_run = false;
    Watcher watcher([&] {
      if (clicked_during_run || window_->progress_bar->value() < 1) return;
      guitest::queue_click(search_button, search_button.rect().center());
      guitest::queue_click(*tree.viewport(), tree.visualItemRect(tree.topLevelItem(1)).center());
      guitest::queue_click(*window_->package_btn, window_->package_btn->rect().center());
      clicked_during_run = true;
    });
    MessageBoxRecorder recorder(*window_->package_btn);

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);
    watcher.stop();
    // Whatever input is still queued arrives now, with the controls enabled.
    QTest::qWait(200);

    QVERIFY(clicked_during_run);
    QCOMPARE(recorder.texts(), (QStringList{start_text, done_text}));
    QCOMPARE(searches.count(), 0);
    QCOMPARE(downloads.count(), 1);  // the test's own click
    QCOMPARE(selection_changes.count(), 0);
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*>{tree.topLevelItem(0)});
    QCOMPARE(guitest::table_rows(*window_), rows_before);
    // The chapter list and every chapter once; no search.
    QCOMPARE(site_->requests(), requests_before + 1 + long_book_chapters);
    const QList<QWidget*> controls = {&search_button, window_->package_btn, &tree, window_->channel,
                                      window_->search_entry};
    for (QWidget* control : controls) QVERIFY(control->isEnabled());
  }

  void closing_during_a_run_asks_first_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("keep downloading") << QMessageBox::No;
    QTest::newRow("quit") << QMessageBox::Yes;
  }

  void closing_during_a_run_asks_first() {
    QFETCH(QMessageBox::StandardButton, answer);
    // A run of about six rounds of 250 ms; the window is closed after the first.
    site_->set_answer_delay(250ms);
    bool closed_during_run = false;
    Watcher watcher([&] {
      if (closed_during_run || window_->progress_bar->value() < 1) return;
      closed_during_run = true;
      guitest::queue_close(*window_);
    });
    QElapsedTimer since_answer;
    MessageBoxRecorder recorder(
        *window_->package_btn,
        [&](const QString& text) {
          if (text == close_question) since_answer.start();
        },
        answer);
    const guitest::CapturedStandardError standard_error;  // the stopped run lists what it lacks

    QTest::mouseClick(window_->package_btn, Qt::LeftButton);
    const qint64 answer_to_return_ms = since_answer.isValid() ? since_answer.elapsed() : -1;
    watcher.stop();

    QVERIFY(closed_during_run);
    if (answer == QMessageBox::No) {
      QCOMPARE(recorder.texts(), (QStringList{start_text, close_question, done_text}));
      QVERIFY(window_->isVisible());
      QCOMPARE(read_file(book_file()), host_book_text());
      return;
    }

    // Quit: no completion box, the window closed, and no book that looks whole.
    QCOMPARE(recorder.texts(), (QStringList{start_text, close_question}));
    QVERIFY(!window_->isVisible());
    QVERIFY(answer_to_return_ms >= 0);
    QVERIFY2(answer_to_return_ms < 2000,
             qPrintable(QStringLiteral("%1 ms from the answer to the window closing")
                            .arg(answer_to_return_ms)));
    QVERIFY(!QFile::exists(book_file()));
    // Only whole chapter files are left in the cache, and not every chapter.
    const QString cache = book_folder() + QStringLiteral("/cache");
    QStringList names = QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(!names.isEmpty(), "no chapter arrived before the window was closed");
    QVERIFY2(names.size() < long_book_chapters, "the run was not stopped");
    names.removeOne(QStringLiteral("addresses.tsv"));  // which address each file came from
    QVERIFY2(!names.isEmpty(), "no chapter arrived before the window was closed");
    for (const QString& name : names) {
      bool is_number = false;
      const int number = name.chopped(4).toInt(&is_number);
      QVERIFY2(name.endsWith(QStringLiteral(".txt")) && is_number, qPrintable(name));
      // A cache file holds the chapter's book text without its last line break.
      std::string whole = site_->chapter_text(long_book, static_cast<std::size_t>(number));
      whole.pop_back();
      whole = bookspider::to_host_line_endings(whole);
      QCOMPARE(read_file(cache + "/" + name), QByteArray::fromStdString(whole));
    }
  }

  void closing_with_no_download_closes_at_once() {
    MessageBoxRecorder recorder(*window_->package_btn);

    guitest::queue_close(*window_);

    QTRY_VERIFY(!window_->isVisible());
    QTest::qWait(100);
    QCOMPARE(recorder.texts(), QStringList{});
  }

 private:
  QString book_folder() const { return QString::fromStdString(site_->books()[long_book].name); }
  QString book_file() const { return book_folder() + "/" + book_folder() + ".txt"; }
  // The whole long book as the run writes it, with this system's line ends.
  QByteArray host_book_text() const {
    return QByteArray::fromStdString(bookspider::to_host_line_endings(site_->book_text(long_book)));
  }

  std::unique_ptr<guitest::TemporaryWorkingDirectory> work_dir_;
  std::unique_ptr<testsite::DemoSite> site_;
  std::unique_ptr<BookDownload> window_;
};

QTEST_MAIN(DownloadProgressTest)
#include "download_progress_test.moc"
