// The shelf page's commands: the window's members that read the books
// folder, check its books for new chapters, update them all, open a book
// and write one in other characters.
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include "bookdownload/completion_message.h"
#include "bookdownload/platform/books_folder.h"
#include "bookdownload/window/book_download.h"
#include "bookdownload/window/disabled_controls.h"
#include "bookdownload/window/event_pump.h"
#include "bookdownload/window/fewer_chapters_question.h"
#include "bookdownload/window/flag_while.h"
#include "bookdownload/window/pumped_worker.h"
#include "bookdownload/window/shelf_update_status.h"
#include "bookspider/error.h"
#include "bookspider/run/shelf_update.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// "停止" can be pressed exactly while a check or an update runs.
class StopButtonWhile {
 public:
  // Lives for one scope, so the button goes off again when the scope is left by an exception too.
  explicit StopButtonWhile(QPushButton& button) : button_(button) { button_.setEnabled(true); }
  ~StopButtonWhile() { button_.setEnabled(false); }
  StopButtonWhile(const StopButtonWhile&) = delete;
  StopButtonWhile& operator=(const StopButtonWhile&) = delete;

 private:
  QPushButton& button_;
};

QString book_title(const bookspider::ShelfBook& book) {
  return QStringLiteral("《%1》").arg(QString::fromStdString(book.info.name));
}

// One book of a shelf update, and how it ended.
struct BookUpdate {
  // Valid for the shelf_books_ the update started with; refresh_shelf() may number the books
  // differently.
  std::size_t book;  // index in the shelf
  std::size_t new_chapters;
  std::string address;
  bookspider::DownloadReport report;
  QString failure;  // why it could not even start (its channel gone, say)
};

// A book counts as updated once its file was written, even if chapters are missing. With 3 books
// written and one of them not complete(), the text is the "3 / 3" form rather than the plain one
// for a whole success.
QString outcome_text(const std::vector<BookUpdate>& updates, std::size_t ended, bool stopped) {
  const auto updated = static_cast<std::size_t>(std::ranges::count_if(
      updates, [](const BookUpdate& update) { return update.report.book_written; }));
  if (stopped) {
    return QStringLiteral("全部更新已停止：已更新 %1 / %2 本书").arg(updated).arg(updates.size());
  }
  const bool all_whole = ended == updates.size() &&
                         std::ranges::all_of(updates, [](const BookUpdate& update) {
                           return update.report.complete();
                         });
  if (all_whole) return QStringLiteral("全部更新完成：%1 本书已更新").arg(updated);
  return QStringLiteral("全部更新完成：已更新 %1 / %2 本书").arg(updated).arg(updates.size());
}

}  // namespace

void BookDownload::books_folder_changed() {
  // The counts were of the other folder's books.
  shelf_counts_.clear();
  shelf->show_folder(books_folder());
  refresh_shelf();
  refresh_update_button();
}

// Reads the folder again and carries over the counts of books still there. Counts are keyed by
// folder, not by row, so they survive a change of order, and those of vanished books are dropped.
void BookDownload::refresh_shelf() {
  shelf_books_ = bookspider::read_shelf(books_folder());
  ShelfCounts kept;
  for (const bookspider::ShelfBook& book : shelf_books_) {
    const auto found = shelf_counts_.find(book.folder);
    if (found != shelf_counts_.end()) kept.insert(*found);
  }
  shelf_counts_ = std::move(kept);
  shelf->show_folder(books_folder());
  shelf->show_books(shelf_books_, shelf_counts_,
                    QString::fromStdString(channel_sites.channels().front().name));
  refresh_shelf_buttons();
}

void BookDownload::refresh_shelf_buttons() {
  const bool idle = !busy();
  const bool has_books = !shelf_books_.empty();
  shelf->check_button->setEnabled(idle && has_books);
  shelf->update_all_button->setEnabled(idle && has_books);
  const std::optional<std::size_t> row = shelf->selected_row();
  // The table's row is checked against the list before use; no selection and a row past the end
  // both give no book, which turns the per-book controls off.
  const bookspider::ShelfBook* book =
      row && *row < shelf_books_.size() ? &shelf_books_[*row] : nullptr;
  const bool has_file = book && !book->book_file.empty();
  shelf->open_button->setEnabled(idle && has_file);
  shelf->script->setEnabled(idle && has_file);
  const int choice = book ? shelf->script->findData(QString::fromStdString(book->info.script)) : 0;
  // findData() gives -1 for a script the picker does not offer; the first entry is shown then.
  shelf->script->setCurrentIndex(std::max(choice, 0));
}

// Checks the books at these indexes of shelf_books_ and records each result in shelf_counts_. The
// requests run off the window's thread, which takes results over between events. Returns true when
// the check ran to its end without a stop.
bool BookDownload::check_books(const std::vector<std::size_t>& books) {
  // Copies, because the check reads them on other threads while events handled here may replace
  // shelf_books_.
  std::vector<bookspider::ShelfBook> checked_books;
  for (const std::size_t index : books) checked_books.push_back(shelf_books_.at(index));

  // These three end in reverse order: the stop button goes off, the flag drops, and then the
  // controls come back.
  const DisabledControls disabled(command_controls());
  const FlagWhile checking(checking_);
  const StopButtonWhile stop_button(*shelf->stop_button);
  shelf_stop_ = false;
  progress_bar->setFormat(QStringLiteral("%v / %m"));
  progress_bar->setRange(0, static_cast<int>(checked_books.size()));
  progress_bar->setValue(0);
  progress_bar->show();
  status_line->setText(QStringLiteral("正在检查更新：0 / %1 本").arg(checked_books.size()));

  // The check's threads hand their results over here; the window takes them between events.
  std::mutex mutex;
  std::deque<bookspider::BookCheck> arrived;
  std::size_t shown = 0;
  bool completed = false;
  // Called from within the check, off the window's thread, so it must not touch widgets.
  const auto site_for = [this](const bookspider::ShelfBook& book) {
    std::unique_ptr<bookspider::BiQuGe> site =
        channel_sites.site_for_channel(book.info.channel, book.info.address);
    // A stop ends the requests under way too, not only the books to come.
    site->session.on_wait([this] { return !shelf_stop_.load(); });
    return site;
  };
  const auto take_results = [&] {
    std::deque<bookspider::BookCheck> taken;
    {
      const std::lock_guard lock(mutex);
      // The lock covers just the swap. The widgets are updated from the private copy, so a
      // checking thread never waits for the window to paint.
      taken.swap(arrived);
    }
    for (const bookspider::BookCheck& check : taken) {
      const bookspider::ShelfBook& book = checked_books.at(check.book);
      // An empty new_chapters means the check failed and error says why; 0 means it succeeded and
      // found nothing new.
      ShelfCount count{check.new_chapters, QString::fromStdString(check.error), check.address};
      // A book whose check was cut short by a stop was not found wanting.
      if (!count.new_chapters && shelf_stop_) continue;
      if (!count.new_chapters) {
        std::cerr << "warning: checking " << bookspider::path_text(book.folder)
                  << " failed: " << check.error << '\n';
      }
      shelf_counts_[book.folder] = count;
      // Found by folder: the rows are those of the shelf as it is shown now.
      for (std::size_t row = 0; row < shelf_books_.size(); ++row) {
        if (shelf_books_[row].folder == book.folder) shelf->show_count(static_cast<int>(row), count);
      }
      ++shown;
      progress_bar->setValue(static_cast<int>(shown));
      status_line->setText(
          QStringLiteral("正在检查更新：%1 / %2 本").arg(shown).arg(checked_books.size()));
    }
  };
  // The lambdas hold references to locals of this method. That works because the call does not
  // return before the work has ended, and its last tick takes the results that arrived at the very
  // end.
  run_pumping_events(
      [&] {
        completed = bookspider::check_shelf(checked_books, site_for,
                                            [&](const bookspider::BookCheck& check) {
                                              const std::lock_guard lock(mutex);
                                              arrived.push_back(check);
                                              return !shelf_stop_.load();
                                            });
      },
      take_results);
  // The flag is read again because a stop may come after the last book was reported; that still
  // counts as stopped.
  return completed && !shelf_stop_;
}

void BookDownload::check_shelf() {
  if (shelf_books_.empty()) return;
  std::vector<std::size_t> all(shelf_books_.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const bool completed = check_books(all);
  std::size_t with_new = 0, failed = 0;
  // Counts what is known of the whole shelf, including results of earlier checks when this one was
  // stopped. Counts of 3, 0 and empty give one book with new chapters and one failure; a book with
  // no entry is in neither number.
  for (const bookspider::ShelfBook& book : shelf_books_) {
    const auto found = shelf_counts_.find(book.folder);
    if (found == shelf_counts_.end()) continue;
    if (!found->second.new_chapters) {
      ++failed;
    } else if (*found->second.new_chapters > 0) {
      ++with_new;
    }
  }
  QString text = completed ? QStringLiteral("检查完成：%1 本书有新章节").arg(with_new)
                           : QStringLiteral("检查已停止：%1 本书有新章节").arg(with_new);
  if (failed > 0) text += QStringLiteral("，%1 本检查失败").arg(failed);
  progress_bar->hide();
  status_line->setText(text);
}

// Works in three steps: check the books with no usable count, list those with new chapters, then
// download them one after another on the window's thread. The summary comes after the controls are
// back.
void BookDownload::update_shelf() {
  if (shelf_books_.empty()) return;
  // Books not checked yet are checked first: only the check knows what is new.
  std::vector<std::size_t> unchecked;
  for (std::size_t i = 0; i < shelf_books_.size(); ++i) {
    const auto found = shelf_counts_.find(shelf_books_[i].folder);
    // A failed check left an entry without a number, so that book gets another try here.
    if (found == shelf_counts_.end() || !found->second.new_chapters) unchecked.push_back(i);
  }
  if (!unchecked.empty() && !check_books(unchecked)) {
    progress_bar->hide();
    status_line->setText(QStringLiteral("全部更新已停止：检查未完成，没有更新任何书"));
    return;
  }

  std::vector<BookUpdate> updates;
  std::size_t new_chapters = 0;
  QStringList not_checked;
  for (std::size_t i = 0; i < shelf_books_.size(); ++i) {
    const ShelfCount& count = shelf_counts_[shelf_books_[i].folder];
    if (!count.new_chapters) {
      not_checked.append(book_title(shelf_books_[i]) + QStringLiteral("：检查失败：") + count.error);
    } else if (*count.new_chapters > 0) {
      updates.push_back({i, *count.new_chapters, count.address, {}, {}});
      new_chapters += *count.new_chapters;
    }
  }
  if (updates.empty()) {
    progress_bar->hide();
    status_line->setText(not_checked.empty() ? QStringLiteral("书架上的书都没有新章节")
                                             : QStringLiteral("没有可更新的书：%1 本检查失败")
                                                   .arg(not_checked.size()));
    return;
  }

  ShelfUpdateStatus status(*progress_bar, *status_line);
  std::size_t ended = 0;
  bool stopped = false;
  {
    // The block ends these guards before refresh_shelf() below. DisabledControls enables its
    // controls whatever the shelf holds, so the refresh has to come later for its own decision
    // about the buttons to stand.
    const DisabledControls disabled(command_controls());
    const FlagWhile downloading(downloading_);
    const StopButtonWhile stop_button(*shelf->stop_button);
    quit_requested_ = false;
    // Cleared before the loop, or a stop left from an earlier run would end this one at its first
    // book.
    shelf_stop_ = false;
    status.show_start(updates.size(), new_chapters);
    for (BookUpdate& update : updates) {
      // Catches a stop that came between two downloads; during a download the observer reports it.
      if (quit_requested_ || shelf_stop_) {
        stopped = true;
        break;
      }
      const bookspider::ShelfBook& book = shelf_books_[update.book];
      status.begin_book(ended, QString::fromStdString(book.info.name), update.new_chapters);
      try {
        const std::unique_ptr<bookspider::BiQuGe> site =
            channel_sites.site_for_channel(book.info.channel, book.info.address);
        prepare(*site);
        // Each book stays in the files it has; a folder without a book file
        // gets the files the picker names.
        site->formats = format_choice->formats();
        EventPump pump;
        const auto observer = [&](const bookspider::DownloadProgress& progress) {
          // Painting and event handling are held to the pump's interval, but the stop flags are
          // read on every call, so a click delivered by this pump takes effect at once.
          if (pump.due()) {
            status.show_progress(progress);
            pump.pump();
          }
          return quit_requested_ || shelf_stop_ ? bookspider::RunControl::stop
                                                : bookspider::RunControl::go_on;
        };
        update.report = bookspider::update_shelf_book(*site, book, update.address, observer);
        // The reader is not asked when already stopping or quitting. On a yes the same scraper
        // runs again with shorter lists allowed, and the second report replaces the first.
        if (update.report.fewer_chapters && !quit_requested_ && !shelf_stop_ &&
            fewer_chapters_allowed(this, update.report, book_title(book))) {
          site->allow_fewer = true;
          update.report = bookspider::update_shelf_book(*site, book, update.address, observer);
        }
      } catch (const std::exception& error) {
        // A failure stays with its book: the message is kept for the summary and the loop goes on
        // to the next one.
        bookspider::report_error(std::cerr, error);
        update.failure = QString::fromUtf8(error.what());
      }
      status.end_book();
      // Failed and stopped books count as ended too. A stop during the third of 5 books leaves 3
      // here, so the summary covers the first three and says nothing of the two never begun.
      ++ended;
      if (update.report.book_written) {
        // What the book lacks now: the chapters the run could not get.
        shelf_counts_[book.folder] = {update.report.missing.size(), {}, update.address};
      }
      if (update.report.stopped) {
        stopped = true;
        break;
      }
    }
  }
  close_question_.dismiss();
  // The updates hold indexes into the list as it was, and refresh_shelf() replaces that list, so
  // the titles below are looked up in this copy.
  const std::vector<bookspider::ShelfBook> updated_shelf = shelf_books_;
  refresh_shelf();
  refresh_update_button();
  if (quit_requested_) {
    close();  // no box: the reader is leaving
    return;
  }

  const QString outcome = outcome_text(updates, ended, stopped);
  status.show_outcome(outcome);
  // The box names every book that did not come out whole, and why.
  QStringList lines{outcome};
  for (std::size_t i = 0; i < ended; ++i) {
    const BookUpdate& update = updates[i];
    if (update.report.complete()) continue;
    // A failure that was thrown goes before the report, which may be empty or left from the first
    // of two runs.
    const QString why =
        update.failure.isEmpty() ? completion_message(update.report) : update.failure;
    lines.append(book_title(updated_shelf[update.book]) + QStringLiteral("：") + why);
  }
  lines.append(not_checked);
  show_information(lines.join(QLatin1Char('\n')));
}

void BookDownload::open_shelf_book() {
  const std::optional<std::size_t> row = shelf->selected_row();
  if (!row || *row >= shelf_books_.size()) return;
  const bookspider::ShelfBook& book = shelf_books_[*row];
  if (book.book_file.empty()) {
    status_line->setText(book_title(book) + QStringLiteral("还没有书籍文件"));
    return;
  }
  const QString file = QString::fromStdString(bookspider::path_text(book.book_file));
  // The file goes to whatever program the desktop has set for its type; false means that it could
  // not be handed over.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
    status_line->setText(QStringLiteral("无法打开 %1：系统没有打开这种文件的程序")
                             .arg(QDir::toNativeSeparators(file)));
  }
}

void BookDownload::convert_shelf_book(int index) {
  const std::optional<std::size_t> row = shelf->selected_row();
  if (!row || *row >= shelf_books_.size() || index < 0) return;
  // A copy, since refresh_shelf() replaces the list and the folder is still needed afterwards to
  // find the book again.
  const bookspider::ShelfBook book = shelf_books_[*row];
  const std::string script = shelf->script->itemData(index).toString().toStdString();
  // Picking the script the book already has must not rewrite its files.
  if (script == book.info.script) return;
  const QString label = shelf->script->itemText(index);

  {
    const DisabledControls disabled(command_controls());
    // The same flag as for a check marks the window as occupied during the conversion.
    const FlagWhile converting(checking_);
    status_line->setText(QStringLiteral("正在把%1改为%2…").arg(book_title(book), label));
    // A long book takes a while in the converter: the window keeps painting meanwhile.
    std::string failure;
    // The error is caught inside the work, so its text can be shown on the status line. The string
    // is written on the other thread and read here after the call has returned, so it needs no
    // lock.
    run_pumping_events(
        [&] {
          try {
            bookspider::rewrite_book(book.info.name, books_folder(), script,
                                     script_tables_folder());
          } catch (const std::exception& error) {
            failure = error.what();
          }
        },
        [] {});
    if (failure.empty()) {
      status_line->setText(QStringLiteral("%1已改为%2").arg(book_title(book), label));
    } else {
      std::cerr << "error: " << failure << '\n';
      status_line->setText(QStringLiteral("%1没有改动：%2")
                               .arg(book_title(book), QString::fromStdString(failure)));
    }
  }
  // Done after a failure as well: the picker already shows the script that was asked for, and
  // reading the shelf again brings back the one the book really has.
  refresh_shelf();
  // The same book stays selected, so the picker shows its choice.
  for (std::size_t i = 0; i < shelf_books_.size(); ++i) {
    if (shelf_books_[i].folder == book.folder) {
      // Table rows follow the order of shelf_books_, so the index of the book is also its row.
      shelf->table->setCurrentItem(shelf->table->topLevelItem(static_cast<int>(i)));
    }
  }
}

}  // namespace bookdownload
