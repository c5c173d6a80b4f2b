/*
 * Imitates a GBK novel site with search, paged chapter lists and chapters split over several
 * pages, and writes the channel file that describes it. The constructor generates three books and
 * registers the routes; start() then opens the port. Handlers read the books without a lock
 * because nothing changes them after construction, while the per-page attempt counters are shared
 * under mutex_. Pages are built in UTF-8 and turned into GBK as the last step. The main book comes
 * first in books_, and the accessors for expected pages, attempts and text refer to it alone.
 */
#include "channel_site.h"

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "bookspider/pages/charset.h"
#include "site_pages.h"

namespace testsite {

// The four vectors run in parallel, indexed by chapter from 0, and are filled together in the
// constructor.
struct ChannelSite::Book {
  std::string name, author, update;
  int id = 0;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> paragraphs;
  std::vector<int> pages;               // pages of each chapter
  // Chapters of 2, 3 and 1 pages start at 0, 2 and 5, with a page_total of 6. The attempt counters
  // and the refusal rule use this book-wide numbering.
  std::vector<std::size_t> first_page;  // each chapter's first page among the book's pages
  std::size_t page_total = 0;
};

namespace {

constexpr std::array<std::string_view, 14> chapter_subjects = {
    "烟雨初起", "渡口相逢", "寒夜独行", "古寺钟声", "旧案重提", "江心明月", "长亭送别",
    "孤城落日", "雪夜论刀", "故园春深", "山雨欲来", "剑影无声", "归舟晚渡", "灯火阑珊"};

// Ids are consecutive from here in the order of books_, so an id minus this value is the book's
// index.
constexpr int first_book_id = 8801;
constexpr std::size_t refusal_period = 20;  // 1 chapter page in this many is refused once

// A spread of `number`, so that page counts do not simply alternate.
unsigned mix(std::size_t number) {
  // The product is formed in 64 bits, then shifted and cut to unsigned. The result depends on
  // nothing but the number, so a given set of options yields the same page counts in each run.
  return static_cast<unsigned>((static_cast<unsigned long long>(number) * 2654435761ULL) >> 13);
}

std::string book_path(int id) { return "/txt/" + std::to_string(id) + "/"; }

std::string chapter_path(int id, std::size_t chapter, int page) {
  // Chapters come in counted from 0 and pages from 1. Chapter 0 of book 8801 gives
  // /txt/8801/1.html for page 1 and /txt/8801/1_2.html for page 2.
  std::string path = book_path(id) + std::to_string(chapter + 1);
  if (page > 1) path += "_" + std::to_string(page);
  return path + ".html";
}

std::string list_page_path(int id, int page) {
  // Page 1 lives at the book's own address, so links back to it carry no index_1.
  return page == 1 ? book_path(id) : book_path(id) + "index_" + std::to_string(page) + ".html";
}

// A number in a route's capture, or -1 when it cannot be one of the site's.
long number_in(const std::string& digits) {
  // Seven digits at most keep the value within a 32-bit long and int, so stol cannot overflow here
  // and the later casts lose nothing. The -1 fails the callers' range checks, which turns it into
  // a 404.
  if (digits.empty() || digits.size() > 7) return -1;
  return std::stol(digits);
}

std::string content_type(CharsetDeclaration declaration) {
  // In the other three modes the header names no charset, so a client has to find it in the page
  // or in the channel file.
  const bool in_header = declaration == CharsetDeclaration::header_and_meta ||
                         declaration == CharsetDeclaration::header;
  return in_header ? "text/html; charset=gbk" : "text/html";
}

// The head of a page, the charset's meta first so it falls in the first bytes.
std::string page_head(std::string_view title, CharsetDeclaration declaration) {
  std::string head = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n";
  // The last two cases add nothing to the page: with `header` the charset is in the HTTP header
  // alone, and with `channel` neither header nor page tells it.
  switch (declaration) {
    case CharsetDeclaration::header_and_meta:
    case CharsetDeclaration::meta:
      head += "<meta charset=\"gbk\">\n";
      break;
    case CharsetDeclaration::http_equiv_meta:
      head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n";
      break;
    case CharsetDeclaration::header:
    case CharsetDeclaration::channel:
      break;
  }
  return head + "<title>" + escape_html(title) +
         "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"stylesheet\" href=\"/css/reader.css\">\n</head>\n<body>\n"
         "<div class=\"top-bar\"><a href=\"/\">墨香书屋</a> | <a href=\"/top/\">排行榜</a> | "
         "<a href=\"/full/\">完本小说</a></div>\n";
}

constexpr std::string_view page_foot =
    "<div class=\"footer\">本站所有小说均由网友上传，仅供试读。</div>\n"
    "<script>window.reader && reader.track();</script>\n</body>\n</html>\n";

}  // namespace

ChannelSite::ChannelSite(ChannelSiteOptions options, std::string host)
    : options_(std::move(options)), server_(options_.threads, std::move(host)) {
  // Checked before any book is built: a maximum below the minimum would make the span below zero
  // or negative, and a book without chapters would break the code that takes its last title.
  if (options_.chapters < 1 || options_.min_pages_per_chapter < 1 ||
      options_.max_pages_per_chapter < options_.min_pages_per_chapter || options_.list_pages < 1) {
    throw std::invalid_argument("channel site: chapters, pages and list pages must be at least 1");
  }
  struct Plan {
    std::string name, author, update;
    std::size_t chapters;
    unsigned seed;
  };
  // The main book, and two beside it for the search to tell apart.
  const std::array<Plan, 3> plans = {{
      {options_.book_name, "顾南", "2024-06-01 21:40", options_.chapters, 101},
      {options_.book_name + "外传", "墨川", "2024-05-18 08:15", 4, 202},
      {"寒江孤影", "林一舟", "2024-04-02 19:02", 3, 303},
  }};
  // The number of possible page counts, both ends included. A range of 1 to 3 gives 3, and mix()
  // then yields 1, 1, 2 and 3 pages for the first four chapters, if they have paragraphs enough.
  const int span = options_.max_pages_per_chapter - options_.min_pages_per_chapter + 1;
  for (std::size_t index = 0; index < plans.size(); ++index) {
    const Plan& plan = plans[index];
    Book book;
    book.name = plan.name;
    book.author = plan.author;
    book.update = plan.update;
    book.id = first_book_id + static_cast<int>(index);
    for (std::size_t n = 0; n < plan.chapters; ++n) {
      // Shifting by the book's index makes the books start on different subjects. Subjects repeat
      // after 14 chapters, but the number in front keeps the titles within a book distinct.
      book.titles.push_back("第" + std::to_string(n + 1) + "章 " +
                            std::string(chapter_subjects[(n + index) % chapter_subjects.size()]));
      // The multiplier spaces the books' seeds far apart: the main book's start at 799819 and the
      // next one's at 1599638, so chapters of different books do not share a seed at ordinary
      // sizes.
      book.paragraphs.push_back(
          chinese_paragraphs(plan.seed * 7919 + static_cast<unsigned>(n), options_.characters));
      // Every page holds at least one paragraph of the chapter.
      const int wanted = options_.min_pages_per_chapter + static_cast<int>(mix(n) % span);
      // This can go below min_pages_per_chapter: a chapter of two paragraphs with 3 pages wanted
      // gets 2.
      const int pages = std::min(wanted, static_cast<int>(book.paragraphs.back().size()));
      // Recorded before page_total grows, so it is the number of pages in the chapters before this
      // one.
      book.first_page.push_back(book.page_total);
      book.pages.push_back(pages);
      book.page_total += static_cast<std::size_t>(pages);
    }
    // One zeroed counter for each page, appended in step with books_ so that both share an index.
    // It must come before the move, which leaves the book's contents unspecified.
    attempts_.emplace_back(book.page_total, 0);
    books_.push_back(std::move(book));
  }
  add_routes();
}

// Stopped explicitly, while the books and counters that the handlers read still exist.
ChannelSite::~ChannelSite() { server_.stop(); }

void ChannelSite::start(int port) {
  // The callback is set before the server starts because the descriptor it stores is needed right
  // after, for the second listen call.
  server_.server().set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket_ = socket;
  });
  server_.start(port);
#ifndef _WIN32
  // Debian's compiled cpp-httplib listens with a backlog of 5; a burst of
  // connects would wait for SYN resends (as in book_site.cpp).
  ::listen(listen_socket_, SOMAXCONN);
#endif
}

std::string ChannelSite::book_url() const {
  // The path's leading slash is cut off because the path is appended to base_url().
  return base_url() + book_path(books_.front().id).substr(1);
}

// The chapter counts from 0, and at() throws std::out_of_range for one the main book lacks.
int ChannelSite::pages_of(std::size_t chapter) const { return books_.front().pages.at(chapter); }

std::size_t ChannelSite::page_total() const { return books_.front().page_total; }

std::vector<ChannelSite::PageRef> ChannelSite::refused_pages() const {
  std::vector<PageRef> refused;
  if (!options_.refusals) return refused;
  const Book& book = books_.front();
  for (std::size_t chapter = 0; chapter < book.pages.size(); ++chapter) {
    for (int page = 1; page <= book.pages[chapter]; ++page) {
      // Has to stay the same test as in the chapter handler, where index + 1 equals this sum. A
      // chapter with first_page 18 and three pages has its page 2 refused, since 18 + 2 is 20.
      if ((book.first_page[chapter] + static_cast<std::size_t>(page)) % refusal_period == 0) {
        refused.push_back({chapter, page});
      }
    }
  }
  return refused;
}

int ChannelSite::attempts(PageRef page) const {
  const Book& book = books_.front();
  const std::lock_guard lock(mutex_);
  // Turns a chapter and its 1-based page into the book-wide index. The page must belong to the
  // chapter, because the numbering runs straight on into the next one. Requests answered with 404
  // are not in these counters.
  return attempts_.front().at(book.first_page.at(page.chapter) + static_cast<std::size_t>(page.page) - 1);
}

ChannelSiteCounts ChannelSite::counts() const {
  ChannelSiteCounts counts;
  counts.search = search_.load();
  counts.list = list_.load();
  counts.chapter_first = chapter_first_.load();
  counts.chapter_more = chapter_more_.load();
  counts.refused = refused_.load();
  // Loaded after the others on purpose: a request raises all_ before its own counter, so a total
  // read last covers the requests already counted above.
  const std::size_t all = all_.load();
  // Refused pages are left out of the sum because they are already among the chapter requests.
  // With 10 requests in all and 8 known, other is 2; it covers addresses without a route and
  // requests caught between the two counters.
  const std::size_t known = counts.search + counts.list + counts.chapter_first + counts.chapter_more;
  // The comparison keeps the unsigned subtraction from wrapping round.
  counts.other = all > known ? all - known : 0;
  return counts;
}

std::string ChannelSite::book_text() const {
  const Book& book = books_.front();
  std::string text;
  for (std::size_t n = 0; n < book.titles.size(); ++n) {
    // Takes titles and paragraphs as generated, without the ad lines or refusal text the pages may
    // carry, and without converting to the host's line ending.
    text += book_text_of(book.titles[n], book.paragraphs[n]);
  }
  return text;
}

std::string ChannelSite::channel_file(std::string_view root) const {
  // A stream writes 0.5 as 0.5, where std::to_string would write 0.500000.
  std::ostringstream rate;
  rate << options_.requests_per_second;
  const bool paragraphs = options_.layout == TextLayout::paragraphs;
  std::string file =
      "# The loopback GBK test site (tests/support/channel_site.cpp) as a channel.\n"
      "name = \"墨香书屋\"\n"
      "root = \"" + std::string(root) + "\"\n";
  // Written in this mode alone, since the other modes declare the charset in the header or in the
  // page.
  if (options_.charset == CharsetDeclaration::channel) {
    file += "# Its pages say nowhere that they are GBK.\ncharset = \"GBK\"\n";
  }
  // The expressions below name the ids, classes and link texts that the handlers in add_routes()
  // write, so a change to that markup needs the same change here. They stand in single quotes
  // because they contain double quotes themselves.
  file +=
      "requests_per_second = " + rate.str() + "\n"
      "# Said on a 200 page when the site is asked too often.\n"
      "refusal_phrases = [\"访问过于频繁\"]\n"
      "# The site's own lines inside the chapter text.\n"
      "drop_lines = ['^请收藏本站[:：]', '^本章未完，点击下一页继续阅读']\n"
      "\n"
      "[headers]\n"
      "Referer = \"" + std::string(root) + "\"\n"
      "\n"
      "[search]\n"
      "method = \"GET\"\n"
      "address = \"search.php?q={keyword}\"\n"
      "charset = \"GBK\"\n"
      "links = '//table[@id=\"hits\"]//td[@class=\"name\"]/a/@href'\n"
      "names = '//table[@id=\"hits\"]//td[@class=\"name\"]/a/text()'\n"
      "latest_chapters = '//table[@id=\"hits\"]//td[@class=\"chapter\"]/a/text()'\n"
      "authors = '//table[@id=\"hits\"]//td[@class=\"writer\"]/text()'\n"
      "updates = '//table[@id=\"hits\"]//td[@class=\"date\"]/text()'\n"
      "\n"
      "[list]\n"
      "# Page 1 also shows the latest chapters above the list: left out.\n"
      "links = '//div[@class=\"chapter-list\"]/ul/li/a/@href'\n"
      "names = '//div[@class=\"chapter-list\"]/ul/li/a/text()'\n"
      "next_page = '//div[@class=\"page-nav\"]/a[text()=\"下一页\"]/@href'\n"
      "join = \"resolve\"\n"
      "\n"
      "[chapter]\n"
      "title = '//h1[@class=\"chapter-title\"]/text()'\n";
  // Without <p> elements the text nodes directly under the div are taken. The script the handler
  // puts among the lines is a child element, so its code is not picked up in either layout.
  file += paragraphs ? "paragraphs = '//div[@id=\"chaptercontent\"]/p/text()'\n"
                     : "paragraphs = '//div[@id=\"chaptercontent\"]/text()'\n";
  file +=
      "# From a chapter's last page this leads to the next chapter.\n"
      "next_page = '//div[@id=\"pager\"]/a[text()=\"下一页\"]/@href'\n";
  return file;
}

void ChannelSite::add_routes() {
  httplib::Server& server = server_.server();
  const std::string type = content_type(options_.charset);
  const CharsetDeclaration declaration = options_.charset;

  // Runs ahead of routing, so addresses that match no route are counted too. Unhandled passes the
  // request on to its normal handler.
  server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++all_;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The page in GBK, as the site sends it.
  const auto answer = [type](httplib::Response& response, const std::string& page) {
    // The lambda holds `type` by value because the handlers outlive this function's local
    // variables.
    response.set_content(bookspider::encode_from_utf8(page, "GBK"), type);
  };

  server.Get("/search.php", [this, answer, declaration](const httplib::Request& request,
                                                        httplib::Response& response) {
    ++search_;
    // The query's bytes are GBK; a keyword that is not reads as no keyword.
    std::string keyword;
    try {
      keyword = bookspider::decode_to_utf8(request.get_param_value("q"), "GBK", "keyword");
    } catch (const std::exception&) {
      keyword.clear();
    }
    std::string page = page_head("搜索结果_墨香书屋", declaration) +
                       "<div class=\"search-box\"><form action=\"/search.php\" method=\"get\">"
                       "<input type=\"text\" name=\"q\" value=\"" + escape_html(keyword) +
                       "\"><button type=\"submit\">搜索</button></form></div>\n"
                       "<table id=\"hits\" class=\"search-result\">\n"
                       "<tr><th>书名</th><th>最新章节</th><th>作者</th><th>更新时间</th></tr>\n";
    std::size_t found = 0;
    for (const Book& book : books_) {
      // The empty keyword needs its own test because find() of an empty string succeeds everywhere
      // and would list all the books. The main book's name is also part of the second book's, so
      // searching for it finds both.
      if (keyword.empty() || (book.name.find(keyword) == std::string::npos &&
                              book.author.find(keyword) == std::string::npos)) {
        continue;
      }
      ++found;
      // Cannot wrap below zero: the constructor gives each book at least one chapter.
      const std::size_t last = book.titles.size() - 1;
      page += "<tr><td class=\"name\"><a href=\"" + book_path(book.id) + "\">" +
              escape_html(book.name) + "</a></td><td class=\"chapter\"><a href=\"" +
              chapter_path(book.id, last, 1) + "\">" + escape_html(book.titles[last]) +
              "</a></td><td class=\"writer\">" + escape_html(book.author) +
              "</td><td class=\"date\">" + escape_html(book.update) + "</td></tr>\n";
    }
    page += "</table>\n<p class=\"note\">共找到 " + std::to_string(found) + " 本</p>\n";
    answer(response, page + std::string(page_foot));
  });

  const auto book_of = [this](const std::string& digits) -> const Book* {
    const long id = number_in(digits);
    // Also turns away the -1 of an unusable number. With three books, 8803 is the last id accepted
    // and leads to index 2.
    if (id < first_book_id || id >= first_book_id + static_cast<long>(books_.size())) return nullptr;
    return &books_[static_cast<std::size_t>(id - first_book_id)];
  };

  const auto list = [this, answer, declaration, book_of](const httplib::Request& request,
                                                         httplib::Response& response) {
    ++list_;
    const Book* book = book_of(request.matches[1]);
    // The plain route captures the id alone, so its matches hold two entries and mean page 1; the
    // index_ route has a third entry with the page number.
    const long page_number = request.matches.size() > 2 ? number_in(request.matches[2]) : 1;
    const std::size_t chapters = book ? book->titles.size() : 0;
    // Capped at the number of chapters so that no list page is empty: a book of 3 chapters with 5
    // pages configured has 3. An unknown book gives 0 and ends in the 404 below.
    const int list_pages = static_cast<int>(std::min<std::size_t>(
        chapters, static_cast<std::size_t>(options_.list_pages)));
    if (!book || page_number < 1 || page_number > list_pages) {
      response.status = 404;
      return;
    }
    const int page = static_cast<int>(page_number);
    std::string text = page_head(book->name + "最新章节列表_墨香书屋", declaration) +
                       "<div class=\"book-info\"><h1>" + escape_html(book->name) +
                       "</h1><p>作者：" + escape_html(book->author) + "</p><p>更新时间：" +
                       escape_html(book->update) + "</p></div>\n";
    if (page == 1) {
      // The latest chapters, newest first, above the list itself.
      text += "<div class=\"latest\"><h2>最新章节</h2><ul>\n";
      // Six at most, or all of them in a shorter book. With 10 chapters the links run from 10 down
      // to 5, repeating entries of the real list in the opposite order.
      for (std::size_t i = 0; i < std::min<std::size_t>(6, chapters); ++i) {
        const std::size_t n = chapters - 1 - i;
        text += "<li><a href=\"" + std::to_string(n + 1) + ".html\">" +
                escape_html(book->titles[n]) + "</a></li>\n";
      }
      text += "</ul></div>\n";
    }
    text += "<div class=\"chapter-list\"><h2>正文</h2><ul>\n";
    // One page's end is the next one's start, so the rounding neither drops nor repeats a chapter.
    // Ten chapters over 3 pages split into 0 to 2, 3 to 5 and 6 to 9.
    const std::size_t from = chapters * static_cast<std::size_t>(page - 1) / list_pages;
    const std::size_t to = chapters * static_cast<std::size_t>(page) / list_pages;
    for (std::size_t n = from; n < to; ++n) {
      // Relative, as such sites write them: the page's address resolves them.
      text += "<li><a href=\"" + std::to_string(n + 1) + ".html\" title=\"" +
              escape_html(book->titles[n]) + "\">" + escape_html(book->titles[n]) + "</a></li>\n";
    }
    text += "</ul></div>\n<div class=\"page-nav\">";
    if (page > 1) {
      text += "<a href=\"" + list_page_path(book->id, 1) + "\">首页</a> <a href=\"" +
              (page == 2 ? list_page_path(book->id, 1) : "index_" + std::to_string(page - 1) + ".html") +
              "\">上一页</a> ";
    }
    text += "<select onchange=\"location.href=this.value\">";
    for (int k = 1; k <= list_pages; ++k) {
      text += "<option value=\"" + list_page_path(book->id, k) + "\"" +
              (k == page ? " selected" : "") + ">第" + std::to_string(k) + "页</option>";
    }
    text += "</select>";
    // The last page has no 下一页 link, which is what ends a walk along next_page.
    if (page < list_pages) {
      text += " <a href=\"index_" + std::to_string(page + 1) + ".html\">下一页</a> <a href=\"" +
              list_page_path(book->id, list_pages) + "\">尾页</a>";
    }
    text += "</div>\n";
    answer(response, text + std::string(page_foot));
  };
  // Both routes share one handler, so index_1.html shows the same page as the book's own address.
  server.Get(R"(/txt/(\d+)/)", list);
  server.Get(R"(/txt/(\d+)/index_(\d+)\.html)", list);

  server.Get(R"(/txt/(\d+)/(\d+)(?:_(\d+))?\.html)", [this, answer, declaration, book_of](
                                                         const httplib::Request& request,
                                                         httplib::Response& response) {
    // The third group is unmatched in an address without a suffix such as _2, which means page 1.
    const long page_number = request.matches[3].matched ? number_in(request.matches[3]) : 1;
    // Counted before any check, so requests that end in 404 are included, and a page number that
    // cannot be read counts with the later pages.
    ++(page_number == 1 ? chapter_first_ : chapter_more_);
    const Book* book = book_of(request.matches[1]);
    const long chapter_number = number_in(request.matches[2]);
    if (!book || chapter_number < 1 || chapter_number > static_cast<long>(book->titles.size())) {
      response.status = 404;
      return;
    }
    const std::size_t n = static_cast<std::size_t>(chapter_number - 1);
    const int pages = book->pages[n];
    if (page_number < 1 || page_number > pages) {
      response.status = 404;
      return;
    }
    const int page = static_cast<int>(page_number);
    // The page's place in the whole book, from 0: page 2 of a chapter with first_page 18 is 19.
    const std::size_t index = book->first_page[n] + static_cast<std::size_t>(page) - 1;
    int attempt = 0;
    {
      const std::lock_guard lock(mutex_);
      // The pointer's distance from the start of books_ is the book's index, which attempts_
      // shares. The lock covers the counter alone, as handlers run on several threads.
      attempt = ++attempts_[static_cast<std::size_t>(book - books_.data())][index];
    }
    // Only the first attempt is refused, so asking again brings the real page. Index 19 is the
    // first one hit. The rule applies to all the books, so refused_ can exceed the size of
    // refused_pages(), which lists the main book.
    if (options_.refusals && attempt == 1 && (index + 1) % refusal_period == 0) {
      // In the chapter's own frame, title and all: only the words tell it
      // from the page.
      ++refused_;
      answer(response, page_head(book->titles[n] + "_" + book->name + "_墨香书屋", declaration) +
                           "<div class=\"reader\">\n<h1 class=\"chapter-title\">" +
                           escape_html(book->titles[n]) +
                           "</h1>\n<div id=\"chaptercontent\" class=\"content\">\n" +
                           (options_.layout == TextLayout::paragraphs
                                ? "<p>" + std::string(refusal_text) + "</p>"
                                : "　　" + std::string(refusal_text) + "<br /><br />") +
                           "\n</div>\n</div>\n" + std::string(page_foot));
      return;
    }

    // The page's share of the paragraphs, with the site's own lines woven in.
    const std::vector<std::string>& all = book->paragraphs[n];
    // The same split as for the lists: 7 paragraphs over 3 pages give 2, 2 and 3. Since pages
    // never outnumber paragraphs, each page gets at least one, and the pages joined in order give
    // the whole chapter.
    std::vector<std::string> lines(
        all.begin() + static_cast<std::ptrdiff_t>(all.size() * static_cast<std::size_t>(page - 1) / pages),
        all.begin() + static_cast<std::ptrdiff_t>(all.size() * static_cast<std::size_t>(page) / pages));
    if (options_.ads) {
      // Goes in at the middle, after the second of four lines; with a single paragraph it comes
      // first. The other line is left off the chapter's last page.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), std::string(bookmark_ad));
      if (page < pages) lines.emplace_back(continued_ad);
    }

    // Previous and next, page by page, and across chapters at their ends.
    std::string previous_href, previous_text, next_href, next_text;
    if (page > 1) {
      previous_href = chapter_path(book->id, n, page - 1);
      previous_text = "上一页";
    } else if (n > 0) {
      // Leads to the first page of the previous chapter, not to its last.
      previous_href = chapter_path(book->id, n - 1, 1);
      previous_text = "上一章";
    } else {
      previous_href = book_path(book->id);
      previous_text = "返回书页";
    }
    if (page < pages) {
      next_href = chapter_path(book->id, n, page + 1);
      next_text = "下一页";
    } else if (n + 1 < book->titles.size()) {
      // The link keeps the text 下一页 although it leaves the chapter, so a reader has to tell by the
      // address: with two pages, 1_2.html leads to 2.html. At the end of the book the text
      // differs, and the channel's next_page finds nothing.
      next_href = chapter_path(book->id, n + 1, 1);
      next_text = "下一页";
    } else {
      next_href = book_path(book->id);
      next_text = "返回书页";
    }
    // Called twice with the same links, above and below the text. Only the lower copy gets the id
    // pager, so the channel's expression matches one set of links.
    const auto navigation = [&](std::string_view attributes) {
      return "<div class=\"read-nav\"" + std::string(attributes) + "><a href=\"" + previous_href +
             "\">" + previous_text + "</a> <a href=\"" + book_path(book->id) + "\">目录</a> <a href=\"" +
             next_href + "\">" + next_text + "</a></div>\n";
    };

    std::string text = page_head(book->titles[n] + "_" + book->name + "_墨香书屋", declaration) +
                       "<div class=\"crumbs\"><a href=\"/\">墨香书屋</a> &gt; <a href=\"" +
                       book_path(book->id) + "\">" + escape_html(book->name) + "</a></div>\n" +
                       "<div class=\"reader\">\n<h1 class=\"chapter-title\">" +
                       escape_html(book->titles[n]) + "</h1>\n" + navigation("") +
                       "<div id=\"chaptercontent\" class=\"content\">\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (options_.layout == TextLayout::paragraphs) {
        text += "<p>" + escape_html(lines[i]) + "</p>\n";
      } else {
        // The two wide spaces are part of the text node, so whoever reads the page receives them
        // with the paragraph.
        text += "　　" + escape_html(lines[i]) + "<br /><br />\n";
      }
      // Placed after the first line, so in the layout without <p> the script stands between two
      // text nodes of the content.
      if (i == 0) text += "<script>reader.insertAd();</script>\n";
    }
    text += "</div>\n" + navigation(" id=\"pager\"") + "</div>\n";
    answer(response, text + std::string(page_foot));
  });
}

}  // namespace testsite
