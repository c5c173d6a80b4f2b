// A channel's chapter list over several pages chained by "下一页": a page the
// site fails to give fails the whole list rather than shortening the book,
// links that lead to no web page are left out, and the list is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/channel_check.h"
#include "bookspider/store/files.h"
#include "book_site.h"
#include "captured_run.h"
#include "finished_download.h"
#include "loopback_server.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;

constexpr std::string_view chained_channel = R"toml(
name = "连载站"
root = "http://127.0.0.1/"
refusal_phrases = ["访问过于频繁"]

[search]
method = "GET"
address = "s?q={keyword}"
links = '//a[@class="book"]/@href'
names = '//a[@class="book"]/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'
next_page = '//a[@class="next"]/@href'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
)toml";

// Links a page may hold among its own that lead to no web page.
constexpr std::string_view junk_links =
    "<li><a href=\"javascript:void(0)\">加入书架</a></li>"
    "<li><a href=\"mailto:admin@127.0.0.1\">联系站长</a></li>";

// A site whose book lists `chapters` chapters over `list_pages` pages, ten
// a page, each chapter one page. `fault` may answer a request itself.
class ChainedListSite {
 public:
  using Fault = std::function<bool(const std::string& path, int attempt, httplib::Response&)>;

  ChainedListSite(int chapters, int list_pages, bool junk = false)
      : chapters_(chapters), list_pages_(list_pages), junk_(junk) {
    server_.server().Get("/s", [this](const httplib::Request& request, httplib::Response& response) {
      count(request.path);
      std::string page = "<html><body>";
      if (junk_) page += "<a class=\"book\" href=\"javascript:void(0)\">热门推荐</a>";
      page += "<a class=\"book\" href=\"/book/\">" + request.get_param_value("q") + "</a>";
      response.set_content(page + "</body></html>", "text/html; charset=utf-8");
    });
    server_.server().Get(R"(/book/(\d*)\.?h?t?m?l?)", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
      const int attempt = count(request.path);
      if (faulty(request.path, attempt, response)) return;
      const int page = request.matches[1].length() ? std::stoi(request.matches[1]) : 1;
      std::string body = "<html><body><ul>";
      if (junk_) body += junk_links;
      for (int n = (page - 1) * per_page; n < std::min(page * per_page, chapters_); ++n) {
        body += "<li><a href=\"/c/" + std::to_string(n) + ".html\">" + title(n) + "</a></li>";
      }
      body += "</ul>";
      if (page < list_pages_) {
        body += "<a class=\"next\" href=\"/book/" + std::to_string(page + 1) + ".html\">下一页</a>";
      }
      response.set_content(body + "</body></html>", "text/html; charset=utf-8");
    });
    server_.server().Get(R"(/c/(\d+)\.html)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
      const int attempt = count(request.path);
      if (faulty(request.path, attempt, response)) return;
      const int number = std::stoi(request.matches[1]);
      response.set_content("<html><body><h1>" + title(number) + "</h1><div id=\"text\"><p>" +
                               line(number) + "</p></div></body></html>",
                           "text/html; charset=utf-8");
    });
    server_.start();
  }

  void set_fault(Fault fault) {
    const std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
  }
  std::string root() const { return server_.base_url(); }
  std::string book_url() const { return root() + "book/"; }
  int requests(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
  }
  bookspider::Channel channel() const {
    bookspider::Channel channel = bookspider::read_channel(chained_channel, "chained.toml");
    channel.root = root();
    return channel;
  }
  // The book as a whole download writes it.
  std::string book() const {
    std::vector<SiteChapter> chapters;
    for (int n = 0; n < chapters_; ++n) chapters.push_back({title(n), {line(n)}});
    return book_text(chapters);
  }

  static constexpr int per_page = 10;
  static std::string title(int number) { return "第" + std::to_string(number + 1) + "章"; }
  static std::string line(int number) { return "第" + std::to_string(number + 1) + "章的正文。"; }

 private:
  int count(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return ++requests_[path];
  }
  bool faulty(const std::string& path, int attempt, httplib::Response& response) {
    Fault fault;
    {
      const std::lock_guard lock(mutex_);
      fault = fault_;
    }
    return fault && fault(path, attempt, response);
  }

  const int chapters_;
  const int list_pages_;
  const bool junk_;
  mutable std::mutex mutex_;
  Fault fault_;
  std::map<std::string, int> requests_;
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

using ChapterListPages = InTempWorkDir;

struct FailingPageRow {
  const char* name;
  int failures;  // answers of 502 list page 2 gives before its page; -1: it never gives it
};

void PrintTo(const FailingPageRow& row, std::ostream* out) { *out << row.name; }

class FailingListPage : public InTempWorkDir,
                        public testing::WithParamInterface<FailingPageRow> {};

// An update whose list loses a page in the middle must not take the book for
// a shorter one: the page is asked again, and when it never comes the list
// fails as a first page that fails does, and the earlier book stays whole.
TEST_P(FailingListPage, APageInTheMiddleIsAskedAgainOrFailsTheWholeList) {
  const FailingPageRow& row = GetParam();
  ChainedListSite site(30, 3);
  bookspider::BiQuGe spider(site.channel(), quick_limits());
  const CapturedRun first = run_start(spider, "连载书", site.book_url());
  ASSERT_TRUE(first.report.complete()) << first.errors;
  const auto folder = work() / utf8_path("连载书");
  const auto before = snapshot(folder);

  site.set_fault([&](const std::string& path, int attempt, httplib::Response& response) {
    // Its first request was the first run's.
    if (path != "/book/2.html" || (row.failures >= 0 && attempt > 1 + row.failures)) return false;
    response.status = 502;
    response.set_content("<html><body><ul></ul>Bad Gateway</body></html>", "text/html");
    return true;
  });
  const CapturedRun update = run_captured([&] { return spider.update("连载书", site.book_url()); });

  const int retries = quick_limits().retry_passes;
  if (row.failures < 0) {
    EXPECT_FALSE(update.report.chapter_list_read);
    EXPECT_FALSE(update.report.book_written);
    EXPECT_NE(update.errors.find("GET " + site.root() + "book/2.html (status 502): the chapter "
                                 "list could not be read; nothing was downloaded"),
              std::string::npos)
        << update.errors;
    EXPECT_EQ(site.requests("/book/2.html"), 1 + 1 + retries);  // bounded
    EXPECT_EQ(site.requests("/book/3.html"), 1);                // never reached
    EXPECT_EQ(snapshot(folder), before);
  } else {
    ASSERT_TRUE(update.report.complete()) << update.errors;
    EXPECT_EQ(update.report.chapter_count, 30u);
    EXPECT_EQ(site.requests("/book/2.html"), 1 + 1 + row.failures);
    EXPECT_EQ(read_file(folder / utf8_path("连载书.txt")), site.book());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FailingListPage,
                         testing::Values(FailingPageRow{"FailsTwice", 2},
                                         FailingPageRow{"NeverComes", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first page of the list failing says the same as a later one.
TEST_F(ChapterListPages, AFirstPageThatFailsSaysWhichPageAndStatus) {
  ChainedListSite site(30, 3);
  site.set_fault([](const std::string& path, int, httplib::Response& response) {
    if (path != "/book/") return false;
    response.status = 404;
    return true;
  });
  bookspider::BiQuGe spider(site.channel(), quick_limits());
  const CapturedRun run = run_start(spider, "连载书", site.book_url());
  EXPECT_FALSE(run.report.chapter_list_read);
  EXPECT_NE(run.errors.find("GET " + site.book_url() + " (status 404): the chapter list could "
                            "not be read; nothing was downloaded"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

// javascript: and mailto: links beside the book's own are left out of the
// search and the list; the book is whole, and check-channel says how many.
TEST_F(ChapterListPages, LinksToNoWebPageAreSkippedAndCounted) {
  ChainedListSite site(30, 3, true);
  bookspider::BiQuGe spider(site.channel(), quick_limits());

  const auto hits = spider.search_book("连载书");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].book_url, site.book_url());
  const CapturedRun run = run_start(spider, "连载书", site.book_url());
  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.chapter_count, 30u);
  EXPECT_EQ(read_file(work() / utf8_path("连载书") / utf8_path("连载书.txt")), site.book());

  std::ostringstream out;
  EXPECT_TRUE(bookspider::check_channel(site.channel(), "连载书", out, quick_limits())) << out.str();
  const std::string said = out.str();
  const std::size_t search = said.find("  1 link was skipped: not an http or https address\n");
  const std::size_t list = said.find("  2 links were skipped: not an http or https address\n");
  EXPECT_NE(search, std::string::npos) << said;
  EXPECT_NE(list, std::string::npos) << said;
  EXPECT_LT(search, list) << said;
}

// A list that runs past its bound of chapters or bytes fails with an error
// naming the limit, and the pages after it are not asked for.
TEST_F(ChapterListPages, AListPastItsBoundFailsNamingTheLimit) {
  struct Case {
    std::size_t chapters, bytes;
    const char* said;
    int pages_read;
  };
  ChainedListSite site(40, 4);
  // Page 1's ten chapters take 10 × (about 35 + 10) bytes.
  for (const Case& c : {Case{25, 1 << 20, "runs past 25 chapters (Limits::max_list_chapters)", 3},
                        Case{1000, 600, "holds more than 600 bytes of addresses and names "
                                        "(Limits::max_list_bytes)", 2}}) {
    bookspider::Limits limits = quick_limits();
    limits.max_list_chapters = c.chapters;
    limits.max_list_bytes = c.bytes;
    bookspider::BiQuGe spider(site.channel(), limits);
    const int asked = site.requests("/book/4.html") + site.requests("/book/3.html");
    const CapturedRun run = run_start(spider, "连载书", site.book_url());
    EXPECT_FALSE(run.report.chapter_list_read) << c.said;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(site.requests("/book/4.html") + site.requests("/book/3.html") - asked,
              c.pages_read - 2)
        << c.said;
    EXPECT_TRUE(std::filesystem::is_empty(work()));
  }
}

}  // namespace
