#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <cstddef>

#include "bookspider/run/download_progress.h"

namespace bookdownload {

// The window's foot while "全部更新" updates the shelf's books one after
// another: one bar for all of them, counting the new chapters the check
// found (fetched so far of all of them), and a line naming the book under way.
class ShelfUpdateStatus {
 public:
  ShelfUpdateStatus(QProgressBar& bar, QLabel& line) : bar_(bar), line_(line) {}

  // `books` books to update, with `new_chapters` new chapters in all.
  void show_start(std::size_t books, std::size_t new_chapters);
  // Book number `index` (from 0), `name`, with `new_chapters` new ones, begins.
  void begin_book(std::size_t index, const QString& name, std::size_t new_chapters);
  void show_progress(const bookspider::DownloadProgress& progress);
  // The book under way has ended; its new chapters count as done either way,
  // so the bar never goes back.
  void end_book();
  void show_outcome(const QString& text);

 private:
  int value_now(std::size_t fetched) const;

  QProgressBar& bar_;
  QLabel& line_;
  std::size_t books_ = 0;
  std::size_t total_ = 0;       // new chapters of all the books
  std::size_t done_ = 0;        // those of the books that have ended
  std::size_t book_new_ = 0;    // those of the book under way
  QString book_heading_;        // "全部更新：第 2 / 3 本《…》"
};

}  // namespace bookdownload
