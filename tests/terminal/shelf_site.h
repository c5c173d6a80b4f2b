#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_server.h"
#include "site_pages.h"

namespace cli_support {

// A loopback novel site whose books grow, for updates of a whole shelf. It
// counts what each book is asked for: its chapter list, and each chapter.
//
//   POST /modules/article/waps.php   searchkey=...  books whose name contains it
//   GET  /book/<i>/                   chapter list, hrefs "book/<i>/<n>.html"
//   GET  /book/<i>/<n>.html           chapter n (zero-based) while the book has it
class ShelfSite {
 public:
  struct Book {
    std::string name, author;
    std::size_t chapters;
  };

  explicit ShelfSite(std::vector<Book> books) : books_(std::move(books)) {
    httplib::Server& server = server_.server();
    server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_.load()));
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/modules/article/waps.php",
                [this](const httplib::Request& request, httplib::Response& response) {
                  const std::string key = request.get_param_value("searchkey");
                  const std::lock_guard lock(mutex_);
                  ++searches_;
                  std::vector<testsite::SearchHit> hits;
                  for (std::size_t i = 0; i < books_.size(); ++i) {
                    if (key.empty() || books_[i].name.find(key) == std::string::npos) continue;
                    hits.push_back({books_[i].name, book_url(i),
                                    title(books_[i].chapters - 1), books_[i].author, "2026-12-01"});
                  }
                  response.set_content(testsite::search_page(hits), "text/html; charset=utf-8");
                });
    server.Get(R"(/book/(\d+)/)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::size_t book = std::stoul(request.matches[1]);
      const std::lock_guard lock(mutex_);
      ++lists_[book];
      if (book >= books_.size() || failing_lists_.contains(book)) {
        response.status = 404;
        return;
      }
      std::vector<testsite::ChapterEntry> entries;
      for (std::size_t n = 0; n < books_[book].chapters; ++n) {
        entries.push_back({"book/" + std::to_string(book) + "/" + std::to_string(n) + ".html", title(n)});
      }
      response.set_content(testsite::chapter_list_page(books_[book].name, entries),
                           "text/html; charset=utf-8");
    });
    server.Get(R"(/book/(\d+)/(\d+)\.html)",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const std::size_t book = std::stoul(request.matches[1]);
                 const std::size_t number = std::stoul(request.matches[2]);
                 const std::lock_guard lock(mutex_);
                 chapters_asked_[book].push_back(number);
                 if (book >= books_.size() || number >= books_[book].chapters ||
                     failing_chapters_.contains({book, number})) {
                   response.status = 404;
                   return;
                 }
                 response.set_content(testsite::chapter_page(title(number), paragraphs(book, number)),
                                      "text/html; charset=utf-8");
               });
    server_.start();
  }

  std::string base_url() const { return server_.base_url(); }
  std::string book_url(std::size_t book) const {
    return base_url() + "book/" + std::to_string(book) + "/";
  }
  const std::string& name(std::size_t book) const { return books_.at(book).name; }

  // The book file a whole download of `book` writes, as it is now (LF line ends).
  std::string book_text(std::size_t book) const {
    const std::lock_guard lock(mutex_);
    std::string text;
    for (std::size_t n = 0; n < books_.at(book).chapters; ++n) {
      text += testsite::book_text_of(title(n), paragraphs(book, n));
    }
    return text;
  }

  // The book lists `more` chapters from now on.
  void grow(std::size_t book, std::size_t more) {
    const std::lock_guard lock(mutex_);
    books_.at(book).chapters += more;
  }
  // The book lists `fewer` chapters less from now on, as a site that serves
  // part of a list for a while.
  void shrink(std::size_t book, std::size_t fewer) {
    const std::lock_guard lock(mutex_);
    books_.at(book).chapters -= fewer;
  }
  void fail_list(std::size_t book) {
    const std::lock_guard lock(mutex_);
    failing_lists_.insert(book);
  }
  void fail_chapter(std::size_t book, std::size_t number) {
    const std::lock_guard lock(mutex_);
    failing_chapters_.insert({book, number});
  }
  // Every answer waits this long first.
  void delay(std::chrono::milliseconds wait) { delay_ms_ = wait.count(); }

  // What was asked since the last forget().
  int list_requests(std::size_t book) const {
    const std::lock_guard lock(mutex_);
    const auto found = lists_.find(book);
    return found == lists_.end() ? 0 : found->second;
  }
  std::multiset<std::size_t> chapter_requests(std::size_t book) const {
    const std::lock_guard lock(mutex_);
    const auto found = chapters_asked_.find(book);
    if (found == chapters_asked_.end()) return {};
    return {found->second.begin(), found->second.end()};
  }
  int searches() const {
    const std::lock_guard lock(mutex_);
    return searches_;
  }
  void forget() {
    const std::lock_guard lock(mutex_);
    lists_.clear();
    chapters_asked_.clear();
    searches_ = 0;
  }

  static std::string title(std::size_t number) {
    return "第" + std::to_string(number + 1) + "章 这一天";
  }

 private:
  static std::vector<std::string> paragraphs(std::size_t book, std::size_t number) {
    return testsite::chinese_paragraphs(static_cast<unsigned>(book * 1000 + number + 1), 300);
  }

  mutable std::mutex mutex_;
  std::vector<Book> books_;
  std::set<std::size_t> failing_lists_;
  std::set<std::pair<std::size_t, std::size_t>> failing_chapters_;
  std::map<std::size_t, int> lists_;
  std::map<std::size_t, std::vector<std::size_t>> chapters_asked_;
  int searches_ = 0;
  std::atomic<long long> delay_ms_{0};
  testsite::LoopbackServer server_;  // last: stopped before the state its handlers use goes
};

}  // namespace cli_support
