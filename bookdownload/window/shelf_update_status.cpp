/*
 * Turns the counts of a run over several books into one progress bar and one line of text. The
 * calls follow an order: show_start, then for each book begin_book, its show_progress calls and
 * end_book. done_ and book_new_ carry the position between them; show_outcome replaces the line
 * and leaves the bar alone.
 */
#include "bookdownload/window/shelf_update_status.h"

#include <algorithm>
#include <climits>

#include "bookdownload/progress_text.h"

namespace bookdownload {
namespace {

// QProgressBar counts in int, so a larger count stops at INT_MAX.
int bar_value(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT_MAX)));
}

}  // namespace

void ShelfUpdateStatus::show_start(std::size_t books, std::size_t new_chapters) {
  books_ = books;
  total_ = new_chapters;
  done_ = 0;
  bar_.setFormat(QStringLiteral("%v / %m"));
  bar_.setRange(0, bar_value(total_));
  bar_.setValue(0);
  bar_.show();
  line_.setText(QStringLiteral("全部更新：%1 本书，%2 章新章节").arg(books).arg(new_chapters));
}

void ShelfUpdateStatus::begin_book(std::size_t index, const QString& name,
                                   std::size_t new_chapters) {
  book_new_ = new_chapters;
  book_heading_ = QStringLiteral("全部更新：第 %1 / %2 本《%3》").arg(index + 1).arg(books_).arg(name);
  line_.setText(book_heading_);
}

void ShelfUpdateStatus::show_progress(const bookspider::DownloadProgress& progress) {
  // Chapters taken from the earlier download are not new; those fetched are.
  const std::size_t fetched = progress.written > progress.reused ? progress.written - progress.reused : 0;
  bar_.setValue(value_now(fetched));
  line_.setText(book_heading_ + QStringLiteral("，") + progress_text(progress));
}

void ShelfUpdateStatus::end_book() {
  done_ += book_new_;
  book_new_ = 0;
  bar_.setValue(value_now(0));
}

void ShelfUpdateStatus::show_outcome(const QString& text) { line_.setText(text); }

int ShelfUpdateStatus::value_now(std::size_t fetched) const {
  // With total_ 10, done_ 4, book_new_ 3 and 5 fetched, the bar stands at 4 + 3 = 7: a book cannot
  // pass its own share.
  return bar_value(std::min(total_, done_ + std::min(fetched, book_new_)));
}

}  // namespace bookdownload
