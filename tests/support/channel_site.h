#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_server.h"

namespace testsite {

// Where a page of the GBK site says what charset it is in.
enum class CharsetDeclaration {
  header_and_meta,  // Content-Type "text/html; charset=gbk" and <meta charset="gbk">
  header,           // the Content-Type only
  meta,             // <meta charset="gbk"> only
  http_equiv_meta,  // <meta http-equiv="Content-Type" content="text/html; charset=gbk"> only
  channel,          // nowhere on the page: only the channel file's `charset` names it
};

// How a chapter page lays out its text inside div#chaptercontent.
enum class TextLayout {
  line_breaks,  // indented lines separated by <br /><br />
  paragraphs,   // one <p> a paragraph
};

struct ChannelSiteOptions {
  std::string book_name = "烟雨江湖录";
  std::size_t chapters = 30;
  std::size_t characters = 1500;  // about this many characters of text a chapter
  // Each chapter runs over this many pages, the count varying by chapter.
  int min_pages_per_chapter = 2;
  int max_pages_per_chapter = 3;
  int list_pages = 5;  // the chapter list runs over this many pages
  CharsetDeclaration charset = CharsetDeclaration::header_and_meta;
  TextLayout layout = TextLayout::line_breaks;
  bool ads = true;  // advertising lines inside the chapter text
  // The first answer of 1 chapter page in 20 is a 200 page saying
  // "访问过于频繁，请稍后再试" instead of the text, in the chapter's frame
  // with its title: only the channel's refusal phrases tell it from the page.
  bool refusals = true;
  double requests_per_second = 0;  // what the channel file asks for
  int threads = 16;                // requests served at once
};

// Requests the site has seen, by kind of page.
struct ChannelSiteCounts {
  std::size_t search = 0;
  std::size_t list = 0;
  std::size_t chapter_first = 0;  // first pages of chapters
  std::size_t chapter_more = 0;   // second and later pages of chapters
  std::size_t refused = 0;        // chapter requests answered with the refusal page
  std::size_t other = 0;          // anything else: answered 404
  std::size_t total() const { return search + list + chapter_first + chapter_more + other; }
};

// The refusal page's words, and the advertising lines the chapter text holds.
inline constexpr std::string_view refusal_text = "访问过于频繁，请稍后再试";
inline constexpr std::string_view bookmark_ad = "请收藏本站：https://www.gbk-site.test";
inline constexpr std::string_view continued_ad = "本章未完，点击下一页继续阅读";

// A loopback novel site in the style of the many GBK sites, described by a
// channel file rather than by the program's built-in readers. Every page is
// GBK. It holds the book of `book_name` and two small books beside it, one
// whose name contains the main one's:
//
//   GET /search.php?q=<GBK, percent-encoded>   a table of the books whose name or author holds it
//   GET /txt/<id>/                             page 1 of a book's chapter list
//   GET /txt/<id>/index_<k>.html               page k of the list; each links the next as "下一页"
//   GET /txt/<id>/<n>.html                     page 1 of chapter n (from 1)
//   GET /txt/<id>/<n>_<k>.html                 page k of chapter n
//
// A chapter page's "下一页" leads to its next page, and from its last page
// to the next chapter, as such sites link them. The text is derived from
// the chapter's number, so every answer is the same.
class ChannelSite {
 public:
  explicit ChannelSite(ChannelSiteOptions options = {}, std::string host = "127.0.0.1");
  ~ChannelSite();  // stops the server before the books its handlers read are gone
  ChannelSite(const ChannelSite&) = delete;
  ChannelSite& operator=(const ChannelSite&) = delete;

  // Serves on `port`, or on a free one when 0; returns once requests are served.
  void start(int port = 0);
  std::string base_url() const { return server_.base_url(); }

  const ChannelSiteOptions& options() const { return options_; }
  const std::string& book_name() const { return options_.book_name; }
  // The main book's list address, as the search gives it.
  std::string book_url() const;

  // The channel file that describes this site at base_url(), or at `root`.
  std::string channel_file() const { return channel_file(base_url()); }
  std::string channel_file(std::string_view root) const;

  // The merged book a complete download of the main book writes: each
  // chapter's title and paragraphs, without the advertising lines, LF line endings.
  std::string book_text() const;

  std::size_t chapter_count() const { return options_.chapters; }
  // Pages of chapter `chapter` (from 0) of the main book, and of all its chapters.
  int pages_of(std::size_t chapter) const;
  std::size_t page_total() const;

  // A page of the main book's chapters: chapter from 0, page from 1.
  struct PageRef {
    std::size_t chapter;
    int page;
    bool operator==(const PageRef&) const = default;
  };
  // The pages whose first answer is the refusal page (none without `refusals`).
  std::vector<PageRef> refused_pages() const;
  // Requests seen so far for one page of the main book.
  int attempts(PageRef page) const;

  ChannelSiteCounts counts() const;

  struct Book;  // one book's chapters and pages, as generated

 private:
  void add_routes();

  const ChannelSiteOptions options_;
  std::vector<Book> books_;
  mutable std::mutex mutex_;
  std::vector<std::vector<int>> attempts_;  // by book, by page index within the book
  std::atomic<std::size_t> search_{0}, list_{0}, chapter_first_{0}, chapter_more_{0},
      refused_{0}, all_{0};
  int listen_socket_ = -1;
  LoopbackServer server_;  // last: stopped before the state its handlers use goes
};

}  // namespace testsite
