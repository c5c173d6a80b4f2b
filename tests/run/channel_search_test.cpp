// A search the site answers by sending the reader on to the one book's page:
// that book is the one hit, named as its page names it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/channel_check.h"
#include "loopback_server.h"

namespace {

constexpr std::string_view search_channel = R"toml(
name = "直达站"
root = "http://127.0.0.1/"
[search]
method = "GET"
address = "s?q={keyword}"
links = '//div[@class="hit"]/a/@href'
names = '//div[@class="hit"]/a/text()'
authors = '//div[@class="hit"]/span/text()'
[list]
links = '//dd/a/@href'
names = '//dd/a/text()'
[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="content"]/text()'
)toml";

// "/s?q=…" sends a search for 寒江雪 on to "/book/5/", any other to "/list?q=…",
// a page of hits. The book's page is `book_page`.
class RedirectingSite {
 public:
  explicit RedirectingSite(std::string book_page) : book_page_(std::move(book_page)) {
    server_.server().Get("/s", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("q") == "寒江雪" ? "/book/5/" : "/list?q=x");
    });
    server_.server().Get("/list", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><body><div class=\"hit\"><a href=\"/book/6/\">孤城</a><span>林一</span></div>"
                           "</body></html>", "text/html; charset=utf-8");
    });
    server_.server().Get("/book/5/", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(book_page_, "text/html; charset=utf-8");
    });
    server_.start();
  }
  std::string root() const { return server_.base_url(); }

 private:
  const std::string book_page_;
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

bookspider::Channel channel_at(std::string text, const std::string& root, std::string_view list_lines = "",
                               std::string_view search_lines = "") {
  text.insert(text.find("[chapter]"), std::string(list_lines) + "\n");
  text.insert(text.find("[list]"), std::string(search_lines) + "\n");
  bookspider::Channel channel = bookspider::read_channel(text, "直达站.toml");
  channel.root = root;
  return channel;
}

constexpr std::string_view og_page =
    "<html><head><meta property=\"og:novel:book_name\" content=\"寒江雪\">"
    "<meta property=\"og:novel:author\" content=\"顾北\">"
    "<meta property=\"og:novel:latest_chapter_name\" content=\"第4章 归途\">"
    "<meta property=\"og:novel:update_time\" content=\"2024-06-01\"></head>"
    "<body><h1>寒江雪全文阅读</h1><h2>寒江雪（精校）</h2><p class=\"by\">作者：顾北</p>"
    "<dl><dd><a href=\"1.html\">第1章</a></dd></dl></body></html>";

struct PageRow {
  const char* name;
  std::string_view page;
  const char* list_lines;
  const char* search_lines;
  bookspider::BookRecord expected;  // its address filled in by the test
};
void PrintTo(const PageRow& row, std::ostream* out) { *out << row.name; }

class SearchSentToTheBook : public testing::TestWithParam<PageRow> {};

TEST_P(SearchSentToTheBook, GivesThatBookAsTheOneHit) {
  RedirectingSite site{std::string(GetParam().page)};
  bookspider::BiQuGe spider(channel_at(std::string(search_channel), site.root(), GetParam().list_lines,
                                       GetParam().search_lines),
                            quick_limits());
  bookspider::BookRecord expected = GetParam().expected;
  expected.book_url = site.root() + "book/5/";
  EXPECT_EQ(spider.search_book("寒江雪"), std::vector<bookspider::BookRecord>{expected});
  // A search sent on to a page of hits reads its hits as ever.
  EXPECT_EQ(spider.search_book("孤城"),
            (std::vector<bookspider::BookRecord>{{"孤城", "", "林一", "", site.root() + "book/6/"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SearchSentToTheBook,
    testing::Values(
        PageRow{"OgMeta", og_page, "", "", {"寒江雪", "第4章 归途", "顾北", "2024-06-01", ""}},
        PageRow{"ChannelsExpressions", og_page,
                "book_name = '//h2/text()'\nauthor = '//p[@class=\"by\"]/text()'", "",
                {"寒江雪（精校）", "第4章 归途", "作者：顾北", "2024-06-01", ""}},
        PageRow{"ChannelsExpressionsAndPatterns", og_page,
                "book_name = '//h2/text()'\nauthor = '//p[@class=\"by\"]/text()'",
                "names_drop = '（精校）'\nauthors_drop = '^作者：'",
                {"寒江雪", "第4章 归途", "顾北", "2024-06-01", ""}},
        PageRow{"HeadingOnly", "<html><body><h1> 寒江雪 </h1><dl></dl></body></html>", "", "",
                {"寒江雪", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchSentToTheBook, CheckChannelGoesOnToTheBooksList) {
  RedirectingSite site{std::string(og_page)};
  std::ostringstream out;
  bookspider::check_channel(channel_at(std::string(search_channel), site.root()), "寒江雪", out,
                            quick_limits());
  EXPECT_NE(out.str().find("first hit: 寒江雪, " + site.root() + "book/5/"), std::string::npos)
      << out.str();
}

}  // namespace
