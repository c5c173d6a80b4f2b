// A search the site answers by sending the reader on to the one book's page:
// that book is the one hit, named as its page names it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/channel_check.h"
#include "fixed_pages_site.h"
#include "loopback_server.h"

namespace {

// The table headings double as insertion marks for channel_at, so [search], [list] and [chapter]
// have to stay in this order. The [search] expressions look for div class "hit", which none of the
// book pages below contain; a hit found there must come from the page itself.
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
  // The handlers are registered before start(), so the first request already finds its route. The
  // book's page is answered from the member, because the parameter is gone once the constructor
  // returns.
  explicit RedirectingSite(std::string book_page) : book_page_(std::move(book_page)) {
    server_.server().Get("/s", [](const httplib::Request& request, httplib::Response& response) {
      // The keyword is compared after percent-decoding. Both targets are paths on this same
      // server, and the second carries a fixed query, since /list gives the same single hit for
      // any keyword.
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
  // Const, so handlers can read it during requests without a lock.
  const std::string book_page_;
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

// A TOML key belongs to the last heading above it, so lines put just before [chapter] end the
// [list] table, and lines put just before [list] end [search]. Each find runs on the text as it
// then stands, so the first insertion cannot shift the second. Empty lines add only a blank line.
bookspider::Channel channel_at(std::string text, const std::string& root, std::string_view list_lines = "",
                               std::string_view search_lines = "") {
  text.insert(text.find("[chapter]"), std::string(list_lines) + "\n");
  text.insert(text.find("[list]"), std::string(search_lines) + "\n");
  bookspider::Channel channel = bookspider::read_channel(text, "直达站.toml");
  // The server's address is known only once it runs, so it replaces the placeholder root after the
  // text is read.
  channel.root = root;
  return channel;
}

// The title stands here in three forms: plain in the meta tag, with 全文阅读 in the h1, with （精校） in
// the h2. The author is bare in the meta tag and prefixed in the paragraph. The record a search
// returns therefore shows which source each field was read from.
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
  // The row is shared and const, so a copy takes the address, which is the page the redirect ended
  // at and not the /s address asked for.
  bookspider::BookRecord expected = GetParam().expected;
  expected.book_url = site.root() + "book/5/";
  EXPECT_EQ(spider.search_book("寒江雪"), std::vector<bookspider::BookRecord>{expected});
  // A search sent on to a page of hits reads its hits as ever.
  EXPECT_EQ(spider.search_book("孤城"),
            (std::vector<bookspider::BookRecord>{{"孤城", "", "林一", "", site.root() + "book/6/"}}));
}

// The second row replaces only name and author; latest chapter and time still come from the meta
// tags. The third shows that the [search] drop patterns also clean values read from the book's
// page: 寒江雪（精校） becomes 寒江雪. The last has no meta tags, so the h1 gives the name with its outer
// spaces trimmed, and the other fields stay empty.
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
  // The returned result is not checked: the page's one chapter link leads to /book/5/1.html, for
  // which this site has no handler. Only the line naming the hit matters here.
  bookspider::check_channel(channel_at(std::string(search_channel), site.root()), "寒江雪", out,
                            quick_limits());
  EXPECT_NE(out.str().find("first hit: 寒江雪, " + site.root() + "book/5/"), std::string::npos)
      << out.str();
}

}  // namespace

namespace {

// A search answered in JSON, as an app's API answers: the columns are paths into it.
constexpr std::string_view json_channel = R"toml(
name = "接口站"
root = "http://127.0.0.1/"
[search]
method = "GET"
format = "json"
address = "api/search?q={keyword}"
links = 'data.books[*].url'
names = 'data.books[*].name'
authors = 'data.books[*].author'
latest_chapters = 'data.books[*].latest.title'
updates = 'data.books[*].time'
authors_drop = '^作者：'
[list]
links = '//dd/a/@href'
names = '//dd/a/text()'
[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="content"]/text()'
)toml";

TEST(JsonSearch, ColumnsArePathsIntoTheAnswer) {
  // The two books differ on purpose in form: a relative and an absolute url, an author with and
  // without the prefix, a time as a number and as a string.
  testsite::FixedPagesSite site(std::map<std::string, std::string>{{"/api/search",
                                  R"({"code": 0, "data": {"total": 2, "books": [
    {"name": "寒江雪", "author": "作者：顾北", "url": "/book/5/", "latest": {"title": "第4章 归途"}, "time": 1717200000},
    {"name": "寒江雪外传", "author": "林一", "url": "https://127.0.0.1:9/b/6/", "latest": {"title": "第1章"}, "time": "2024-05-01"}]}})"},
                                 {"/api/broken", "{\"data\": [1, 2"}});
  bookspider::Channel channel = bookspider::read_channel(json_channel, "接口站.toml");
  channel.root = site.root();
  bookspider::BiQuGe spider(channel, quick_limits());
  // The number comes out as its digits, the relative url is joined to the root, and the absolute
  // one is kept although it names another port.
  EXPECT_EQ(spider.search_book("寒江雪"),
            (std::vector<bookspider::BookRecord>{
                {"寒江雪", "第4章 归途", "顾北", "1717200000", site.root() + "book/5/"},
                {"寒江雪外传", "第1章", "林一", "2024-05-01", "https://127.0.0.1:9/b/6/"}}));
  // The keyword goes out as percent-encoded UTF-8, three bytes for each of its three characters.
  EXPECT_EQ(site.last_query(), "q=%E5%AF%92%E6%B1%9F%E9%9B%AA");

  // An answer that is not JSON says so, with where.
  channel.search.address = "api/broken?q={keyword}";
  bookspider::BiQuGe broken(channel, quick_limits());
  try {
    broken.search_book("寒江雪");
    ADD_FAILURE() << "read a broken answer";
  } catch (const bookspider::Error& error) {
    // The position is line:column. The broken body is 14 characters on one line, so 1:15 is just
    // past its end, where the array should have gone on.
    EXPECT_NE(std::string(error.what()).find("api/broken?q=%E5%AF%92%E6%B1%9F%E9%9B%AA:1:15: not JSON"),
              std::string::npos)
        << error.what();
  }
}

TEST(JsonSearch, APathThatIsNoneIsAMistakeOfTheFile) {
  // In turn: an empty step between dots, a letter as index, a bracket left open, and an empty
  // first step. They are refused while the channel is read, so no site is needed.
  for (const char* path : {"data..name", "data.books[x]", "data.books[", ".name"}) {
    std::string text(json_channel);
    // The search text includes the quotes, so the whole value of names is replaced, in a fresh
    // copy for each path.
    text.replace(text.find("'data.books[*].name'"), std::string("'data.books[*].name'").size(),
                 "'" + std::string(path) + "'");
    try {
      bookspider::read_channel(text, "接口站.toml");
      ADD_FAILURE() << path;
    } catch (const bookspider::ChannelFileError& error) {
      // The message has to name the table and key, so that the mistaken line can be found in the
      // channel file.
      EXPECT_NE(std::string(error.what()).find("[search] names"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
