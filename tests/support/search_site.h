#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "loopback_server.h"

namespace testsite {

// A book a search site lists: its name and author.
struct ListedBook {
  std::string name, author;
};

// A loopback site that answers only searches, for searching many channels
// at once: each search is answered after `delay` with a table of every book
// it lists, or, when `silent`, not at all until the site is stopped (at most
// a minute). Its book links are <base>/book/<i>/.
class SearchSite {
 public:
  SearchSite(std::vector<ListedBook> books, std::chrono::milliseconds delay, bool silent = false);
  ~SearchSite();  // ends a silent answer, then stops the server
  SearchSite(const SearchSite&) = delete;
  SearchSite& operator=(const SearchSite&) = delete;

  void start() { server_.start(); }
  std::string base_url() const { return server_.base_url(); }
  // A channel file named `name` that describes this site.
  std::string channel_file(const std::string& name) const;
  int searches() const { return searches_.load(); }

 private:
  const std::vector<ListedBook> books_;
  const std::chrono::milliseconds delay_;
  const bool silent_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> searches_{0};
  LoopbackServer server_;  // last: stopped before the state its handlers use goes
};

}  // namespace testsite
