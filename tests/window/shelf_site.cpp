/*
 * Answers search, chapter list and chapter requests from an in-memory list of books. The
 * constructor registers the three routes and then starts the server, so its handlers run beside
 * the test's own calls. Both sides share the chapter counts and request counters, which are
 * touched under mutex_ once the server runs; names and authors stay fixed and are read without it.
 * Chapter text is computed from book and chapter number, so book_text can rebuild what the pages
 * served.
 */
#include "shelf_site.h"

#include <thread>

namespace guitest {
namespace {

constexpr const char* html_type = "text/html; charset=utf-8";

std::string chapter_title(std::size_t number) { return "第" + std::to_string(number + 1) + "章"; }

std::vector<std::string> chapter_paragraphs(std::size_t book, std::size_t number) {
  // Book 1, chapter 2 gives 1011; two books cannot share a number while each has at most 1009
  // chapters.
  return testsite::chinese_paragraphs(static_cast<unsigned>(book * 1009 + number), 600);
}

// The number in a route's capture; `limit` when out of range.
std::size_t index_in(const std::string& digits, std::size_t limit) {
  // The routes accept digits of any length; the cut at six keeps std::stoul from throwing on a
  // huge number.
  if (digits.empty() || digits.size() > 6) return limit;
  const std::size_t index = std::stoul(digits);
  return index < limit ? index : limit;
}

}  // namespace

ShelfSite::ShelfSite(std::vector<Book> books)
    : books_(std::move(books)), chapter_requests_(books_.size(), 0) {
  httplib::Server& server = server_.server();
  server.Post("/modules/article/waps.php",
              [this](const httplib::Request& request, httplib::Response& response) {
                const std::string key = request.get_param_value("searchkey");
                std::vector<testsite::SearchHit> hits;
                for (std::size_t book = 0; book < books_.size(); ++book) {
                  // find matches an empty key in every name, so an empty search is ruled out
                  // first.
                  if (!key.empty() && books_[book].name.find(key) != std::string::npos) {
                    // hit() locks mutex_ itself, so this handler must not hold it here.
                    hits.push_back(hit(book));
                  }
                }
                response.set_content(testsite::search_page(hits), html_type);
              });
  server.Get(R"(/book/(\d+)/)", [this](const httplib::Request& request,
                                       httplib::Response& response) {
    const std::size_t book = index_in(request.matches[1], books_.size());
    if (book == books_.size()) {
      response.status = 404;
      return;
    }
    std::size_t listed = 0;
    {
      // The count is copied once, so a set_chapters call meanwhile cannot change the page half
      // way.
      const std::lock_guard lock(mutex_);
      listed = books_[book].chapters;
    }
    std::vector<testsite::ChapterEntry> chapters;
    for (std::size_t number = 0; number < listed; ++number) {
      chapters.push_back({"book/" + std::to_string(book) + "/" + std::to_string(number) + ".html",
                          chapter_title(number)});
    }
    response.set_content(testsite::chapter_list_page(books_[book].name, chapters), html_type);
  });
  server.Get(R"(/book/(\d+)/(\d+)\.html)", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::size_t book = index_in(request.matches[1], books_.size());
    if (book == books_.size()) {
      response.status = 404;
      return;
    }
    std::size_t listed = 0;
    {
      const std::lock_guard lock(mutex_);
      listed = books_[book].chapters;
      // Counted before the range check and the delay, so requests answered 404 for an unlisted
      // chapter count too.
      ++chapter_requests_[book];
    }
    const std::size_t number = index_in(request.matches[2], listed);
    if (number == listed) {
      response.status = 404;
      return;
    }
    // Sleeps with mutex_ released, so a delayed chapter does not hold up set_chapters or other
    // requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(chapter_delay_ms_.load()));
    response.set_content(
        testsite::chapter_page(chapter_title(number), chapter_paragraphs(book, number)),
        html_type);
  });
  server_.start();
}

std::string ShelfSite::book_url(std::size_t book) const {
  return base_url() + "book/" + std::to_string(book) + "/";
}

testsite::SearchHit ShelfSite::hit(std::size_t book) const {
  std::size_t listed = 0;
  {
    const std::lock_guard lock(mutex_);
    listed = books_.at(book).chapters;
  }
  // With 5 chapters listed, index 4 gives "第5章".
  return {books_[book].name, book_url(book), chapter_title(listed - 1), books_[book].author,
          "2026-12-01 20:00"};
}

void ShelfSite::set_chapters(std::size_t book, std::size_t chapters) {
  const std::lock_guard lock(mutex_);
  books_.at(book).chapters = chapters;
}

std::string ShelfSite::book_text(std::size_t book, std::size_t chapters) const {
  std::string text;
  for (std::size_t number = 0; number < chapters; ++number) {
    // Takes the count from the caller, not from what is listed now.
    text += testsite::book_text_of(chapter_title(number), chapter_paragraphs(book, number));
  }
  return text;
}

std::size_t ShelfSite::chapter_requests(std::size_t book) const {
  const std::lock_guard lock(mutex_);
  return chapter_requests_.at(book);
}

}  // namespace guitest
