#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "site_pages.h"

namespace testsite {

// One generated book of the demo site. Its chapters and their prose are
// derived from `seed`, so every request serves the same text.
struct DemoBook {
  std::string name, author, update;
  std::size_t chapter_count;
  unsigned seed;
};

// A small novel site on 127.0.0.1 with a few generated books and realistic
// Chinese pages: the search endpoint, one chapter list page per book, and the
// chapter pages. Used by the GUI tests, the screenshot and the demo program.
//
//   POST /modules/article/waps.php   searchkey=...  books whose name or author contains it
//   GET  /book/<index>/               chapter list, hrefs "book/<index>/<n>.html"
//   GET  /book/<index>/<n>.html       chapter n (zero-based)
class DemoSite {
 public:
  DemoSite();
  // Stops the server before the books its handlers read are gone.
  ~DemoSite() { server_.stop(); }
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  // Serves on `port`, or on a free one when 0; returns once requests are served.
  void start(int port = 0);
  std::string base_url() const { return server_.base_url(); }

  const std::vector<DemoBook>& books() const { return books_; }
  // The full address of a book's chapter list page, as the search page gives it.
  std::string book_url(std::size_t index) const;
  // How book `index` stands in a search result.
  SearchHit hit(std::size_t index) const;
  // The merged book file that a complete download of book `index` writes.
  std::string book_text(std::size_t index) const;
  // How chapter `number` (zero-based) of book `index` stands in that file.
  std::string chapter_text(std::size_t index, std::size_t number) const;

  // From now on every answer waits `delay` first, as a slow site would; the
  // server's threads (8) bound how many are under way at once.
  void set_answer_delay(std::chrono::milliseconds delay) { answer_delay_ms_ = delay.count(); }

  // Requests received so far, counted before they are answered.
  std::size_t requests() const { return requests_.load(); }

 private:
  void add_routes();
  std::string search_result(const std::string& searchkey) const;

  LoopbackServer server_;
  std::vector<DemoBook> books_;
  std::atomic<std::size_t> requests_{0};
  std::atomic<long long> answer_delay_ms_{0};
};

}  // namespace testsite
