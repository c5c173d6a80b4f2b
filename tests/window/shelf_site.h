#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "site_pages.h"

namespace guitest {

// A loopback novel site whose books grow: each has a number of chapters it
// lists now, which a test raises, as a serial gains chapters between two
// visits. Pages are those of the built-in site (site_pages.h).
//
//   POST /modules/article/waps.php   searchkey=...  books whose name contains it
//   GET  /book/<index>/               the chapters listed now
//   GET  /book/<index>/<n>.html       chapter n (zero-based), while listed
class ShelfSite {
 public:
  struct Book {
    std::string name, author;
    std::size_t chapters;  // listed now
  };

  explicit ShelfSite(std::vector<Book> books);
  ~ShelfSite() { server_.stop(); }
  ShelfSite(const ShelfSite&) = delete;
  ShelfSite& operator=(const ShelfSite&) = delete;

  std::string base_url() const { return server_.base_url(); }
  std::string book_url(std::size_t book) const;
  // The book's hit, as the search page lists it.
  testsite::SearchHit hit(std::size_t book) const;

  // From now on book `book` lists `chapters` chapters.
  void set_chapters(std::size_t book, std::size_t chapters);
  // From now on every chapter page is answered after `delay`.
  void set_chapter_delay(std::chrono::milliseconds delay) { chapter_delay_ms_ = delay.count(); }

  // The text file a whole download of the book's first `chapters` chapters writes, in LF.
  std::string book_text(std::size_t book, std::size_t chapters) const;
  // Requests for the book's chapter pages so far.
  std::size_t chapter_requests(std::size_t book) const;

 private:
  std::vector<Book> books_;  // names fixed; chapter counts under mutex_
  mutable std::mutex mutex_;
  std::vector<std::size_t> chapter_requests_;
  std::atomic<long long> chapter_delay_ms_{0};
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

}  // namespace guitest
