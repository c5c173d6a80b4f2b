/*
 * Serves a small fixed set of books over a loopback HTTP server: a search, a chapter list for each
 * book, and the chapter pages. Titles and paragraphs are generated on demand from the book and the
 * chapter number, and the route handlers and the expected texts use the same helpers for them. The
 * constructor fills the book table and adds the routes, and start then sets the socket options and
 * begins serving. The handlers share a request counter and an answer delay.
 */
#include "demo_site.h"

#include <array>
#include <string_view>
#include <thread>

namespace testsite {
namespace {

constexpr std::array<std::string_view, 12> chapter_subjects = {
    "山门初开", "夜雨访客", "旧城来信", "江上风起", "少年出关", "灯下论剑",
    "雾中古道", "故人重逢", "星落平原", "客栈疑云", "长街对弈", "归途漫漫"};

// Chapters are numbered from 0 but titled from 1, and the subjects repeat every 12 chapters:
// number 13 gives "第14章 夜雨访客".
std::string chapter_title(std::size_t number) {
  return "第" + std::to_string(number + 1) + "章 " +
         std::string(chapter_subjects[number % chapter_subjects.size()]);
}

std::vector<std::string> chapter_paragraphs(const DemoBook& book, std::size_t number) {
  // The factor keeps the seeds of different books apart while a book has no more than 10007
  // chapters: seed 11 and chapter 3 give 110080.
  return chinese_paragraphs(book.seed * 10007 + static_cast<unsigned>(number), 900);
}

std::string chapter_href(std::size_t book, std::size_t number) {
  // Relative and without a leading "/": the scraper puts the site root in front.
  return "book/" + std::to_string(book) + "/" + std::to_string(number) + ".html";
}

// The number in a route's capture, or `limit` when it is out of range.
std::size_t index_in(const std::string& digits, std::size_t limit) {
  // The routes capture digits only, so length is what could make stoul overflow; more than 6
  // digits count as out of range, even with leading zeros. With a limit of 6, "5" gives 5, while
  // "6" gives 6, which the callers answer with 404.
  if (digits.size() > 6) return limit;
  const std::size_t index = std::stoul(digits);
  return index < limit ? index : limit;
}

constexpr std::string_view html_type = "text/html; charset=utf-8";

}  // namespace

DemoSite::DemoSite()
    : books_{
          {"青云剑歌", "墨川", "2024-05-12 21:40", 24, 11},
          {"星河 旅人", "林一舟", "2024-05-10 08:15", 18, 23},
          {"雾城来信", "顾南", "2024-04-28 19:02", 12, 37},
          {"青云客栈", "墨川", "2024-05-11 12:30", 30, 41},
          {"江湖夜雨灯", "白石", "2024-03-30 22:48", 16, 53},
          {"山海 青云录", "苏晚", "2024-05-09 17:05", 40, 67},
      } {
  add_routes();
}

void DemoSite::start(int port) {
  // Headers and body go out in two writes: without NODELAY each answer on
  // a kept-alive connection would wait out the client's delayed ACK.
  socket_t listening = INVALID_SOCKET;
  // This callback replaces the library's own, so it calls the default options first. It writes to
  // a local of this function, so the socket must be created before start returns.
  server_.server().set_socket_options([&listening](socket_t socket) {
    httplib::default_socket_options(socket);
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    listening = socket;
  });
  // The socket must already be listening when the code below calls listen on it again, which then
  // just raises the backlog.
  server_.start(port);
#ifndef _WIN32
  // Debian's compiled cpp-httplib listens with a backlog of 5; a whole
  // book's burst of connects would wait for SYN resends (as in channel_site.cpp).
  ::listen(listening, SOMAXCONN);
#endif
}

std::string DemoSite::book_url(std::size_t index) const {
  return base_url() + "book/" + std::to_string(index) + "/";
}

SearchHit DemoSite::hit(std::size_t index) const {
  // An index past the last book throws std::out_of_range here, while the routes check theirs and
  // answer 404.
  const DemoBook& book = books_.at(index);
  return {book.name, book_url(index), chapter_title(book.chapter_count - 1), book.author,
          book.update};
}

std::string DemoSite::book_text(std::size_t index) const {
  const DemoBook& book = books_.at(index);
  std::string text;
  for (std::size_t number = 0; number < book.chapter_count; ++number) {
    text += chapter_text(index, number);
  }
  return text;
}

std::string DemoSite::chapter_text(std::size_t index, std::size_t number) const {
  return book_text_of(chapter_title(number), chapter_paragraphs(books_.at(index), number));
}

std::string DemoSite::search_result(const std::string& searchkey) const {
  std::vector<SearchHit> hits;
  // Every string contains the empty one, so without this test an empty key would list all the
  // books.
  if (!searchkey.empty()) {
    for (std::size_t index = 0; index < books_.size(); ++index) {
      const DemoBook& book = books_[index];
      // A plain substring match on name or author: "青云" finds books 0, 3 and 5 by name, "墨川" books
      // 0 and 3 by author.
      if (book.name.find(searchkey) == std::string::npos &&
          book.author.find(searchkey) == std::string::npos) {
        continue;
      }
      hits.push_back(hit(index));
    }
  }
  return search_page(hits);
}

void DemoSite::add_routes() {
  httplib::Server& server = server_.server();
  // Runs before routing, so requests that end in 404 are counted and delayed too. Unhandled passes
  // the request on to the routes, and the delay is read anew for each request.
  server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    std::this_thread::sleep_for(std::chrono::milliseconds(answer_delay_ms_.load()));
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post("/modules/article/waps.php",
              [this](const httplib::Request& request, httplib::Response& response) {
                response.set_content(search_result(request.get_param_value("searchkey")),
                                     std::string(html_type));
              });

  server.Get(R"(/book/(\d+)/)",
             [this](const httplib::Request& request, httplib::Response& response) {
               const std::size_t index = index_in(request.matches[1], books_.size());
               if (index == books_.size()) {
                 response.status = 404;
                 return;
               }
               const DemoBook& book = books_[index];
               std::vector<ChapterEntry> chapters;
               for (std::size_t number = 0; number < book.chapter_count; ++number) {
                 // The links carry the 0-based numbers that the chapter route takes back:
                 // book/2/0.html is the page titled as chapter 1.
                 chapters.push_back({chapter_href(index, number), chapter_title(number)});
               }
               response.set_content(chapter_list_page(book.name, chapters), std::string(html_type));
             });

  server.Get(R"(/book/(\d+)/(\d+)\.html)", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::size_t index = index_in(request.matches[1], books_.size());
    if (index == books_.size()) {
      response.status = 404;
      return;
    }
    const DemoBook& book = books_[index];
    // The limit is this book's own chapter count, so a number that exists only in a longer book is
    // a 404 here.
    const std::size_t number = index_in(request.matches[2], book.chapter_count);
    if (number == book.chapter_count) {
      response.status = 404;
      return;
    }
    response.set_content(chapter_page(chapter_title(number), chapter_paragraphs(book, number)),
                         std::string(html_type));
  });
}

}  // namespace testsite
