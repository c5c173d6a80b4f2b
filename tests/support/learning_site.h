#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include <atomic>
#include <mutex>

#include "loopback_server.h"

namespace testsite {

// How the chapter list of a LearningSite is laid out.
enum class ListLayout {
  dl_newest_inside,  // one dl: a dt, the 12 newest chapters, a dt "正文", then the list
  ul_volumes,        // the 12 newest in a ul of their own first, then volumes: h3 and ul each
  table_cells,       // three links a row in the cells of a table
  bare_links,        // a links one after another in a div, <br> between
};

// How a LearningSite is searched. Every site has a home page; the searches
// list the book among other books, after a header row.
enum class SearchLayout {
  none,              // no search form anywhere
  get_table,         // a GET form on the book's page (after a comment form), hits in a
                     // table: name, latest chapter and author cells
  post_list_home,    // a POST form with hidden fields on the home page alone (after a
                     // login form), hits in ul/li, the author after "作者："
  straight_to_book,  // a GET form on the book's page; a search for the book's name is
                     // sent on to the book's page
};

struct LearningSiteOptions {
  bool gbk = false;  // pages in GBK (header and meta), else UTF-8
  ListLayout list = ListLayout::dl_newest_inside;
  int list_pages = 1;        // the list runs over this many pages
  bool picker_only = false;  // list pages linked by a <select> alone, no "下一页"
  bool newest_first = false;  // the list shows the newest chapter first
  bool paragraphs = false;   // chapter text in <p>, else lines between <br>
  bool two_pages = false;    // each chapter over two pages, headings marked "（1/2）"
  std::size_t chapters = 24;
  // This chapter (from 1; 0: none) has its text in another block than the
  // others: a page that does not fit what the first chapters show.
  std::size_t misfit_chapter = 0;
  SearchLayout search = SearchLayout::none;
  int threads = 16;
};

// The site's lines in each chapter, and a line of the story that reads
// like one of them but comes in one chapter only.
inline constexpr std::string_view address_ad = "天才一秒记住本站地址：www.learn-site.test";
inline constexpr std::string_view end_ad = "本章完";
inline constexpr std::string_view story_line_like_an_ad = "手机阅读最快更新的消息传来，少年愣住了。";

// A loopback novel site whose pages are built as the many small sites
// build them, in several families (LearningSiteOptions), for reading a
// book with no channel file. Besides the book's list and chapters its
// pages carry navigation, a ranking, recommendations and comments.
//
//   GET /book/7/                 the list's first page
//   GET /book/7/p<k>.html        the list's page k
//   GET /book/7/<n>.html         chapter n (from 1), its first page
//   GET /book/7/<n>_2.html       its second page (two_pages)
//   GET /                        the home page
//   GET or POST /search.php      the search (SearchLayout)
class LearningSite {
 public:
  explicit LearningSite(LearningSiteOptions options = {});
  ~LearningSite();
  LearningSite(const LearningSite&) = delete;
  LearningSite& operator=(const LearningSite&) = delete;

  std::string base_url() const { return server_.base_url(); }
  std::string book_url() const { return base_url() + "book/7/"; }
  const std::string& book_name() const { return book_name_; }
  const std::string& author() const { return author_; }

  // A channel file for this site as a reader would write it by hand, with
  // its [search] when it has one.
  std::string channel_file() const;
  // The merged book a whole download writes: the site's lines left out.
  std::string book_text() const;
  std::size_t requests() const;
  // Searches asked (with whatever keyword).
  std::size_t searches() const;
  // Requests for chapter `chapter`'s pages (from 1).
  std::size_t chapter_requests(std::size_t chapter) const;

 private:
  std::string page_head(std::string_view title) const;
  std::string search_form() const;
  std::string home_page() const;
  std::string search_answer(const std::string& keyword) const;
  std::string list_page(int page) const;
  std::string chapter_page(std::size_t chapter, int page) const;
  std::vector<std::string> lines_of(std::size_t chapter, int page) const;

  const LearningSiteOptions options_;
  std::string book_name_ = "青灯夜雨", author_ = "沈白";
  std::vector<std::string> titles_;
  std::vector<std::vector<std::string>> paragraphs_;
  mutable std::atomic<std::size_t> requests_{0}, searches_{0};
  mutable std::mutex mutex_;
  mutable std::vector<std::size_t> chapter_requests_;
  LoopbackServer server_;  // last: stopped before what its handlers read goes
};

}  // namespace testsite
