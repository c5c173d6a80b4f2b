// Book sources imported from the sample files of tests/channel/sources, one
// a rule form (XPath, CSS, the chained form with its index filters, and a
// site whose list is a page of its own, newest first over two pages, with
// chapters over two pages, in GBK). Each is searched and downloaded from a
// loopback site of its layout, and must give what a channel written by hand
// for that layout gives, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book_site.h"
#include "book_source_samples.h"
#include "bookspider/channel/book_source_import.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "fixed_pages_site.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;
using Pages = std::map<std::string, std::string>;

// The book every layout holds, and a second hit beside it in the search.
const std::vector<SiteChapter>& book() {
  static const std::vector<SiteChapter> chapters{
      {"第1章 出山", {"山雨欲来风满楼。", "少年背剑下山，回头看了一眼。"}},
      {"第2章 渡口", {"渡口的船家认得他。", "“客官，过江么？”"}},
      {"第3章 夜雪", {"夜里下起了雪。", "他在破庙里生了一堆火。", "火光照着墙上的旧画。"}},
      {"第4章 归途", {"雪停了。", "他往北走去。"}},
  };
  return chapters;
}

std::string html(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>寒江雪_样例站</title></head>"
         "<body>" + body + "</body></html>";
}

std::string n(std::size_t i) { return std::to_string(i + 1); }

// XPath: hits in divs, the list in a dl, the text as lines between <br>s.
Pages xpath_layout() {
  Pages pages{{"/a/search", html("<div class=\"hit\"><a href=\"/a/book/\">寒江雪</a>"
                                 "<span class=\"author\">作者：顾北</span><span class=\"latest\">第4章 归途</span></div>"
                                 "<div class=\"hit\"><a href=\"/a/other/\">寒江雪外传</a>"
                                 "<span class=\"author\">作者：林一</span><span class=\"latest\">第1章 起</span></div>")}};
  std::string list = "<h1>寒江雪</h1><div id=\"list\"><dl>";
  for (std::size_t i = 0; i < book().size(); ++i) {
    list += "<dd><a href=\"" + n(i) + ".html\">" + book()[i].title + "</a></dd>";
    std::string text = "<h1>" + book()[i].title + "</h1><div id=\"content\">";
    for (const std::string& line : book()[i].paragraphs) text += "　　" + line + "<br/>";
    pages["/a/book/" + n(i) + ".html"] = html(text + "请收藏本站：127.0.0.1</div>");
  }
  pages["/a/book/"] = html(list + "</dl></div>");
  return pages;
}

constexpr std::string_view xpath_by_hand = R"toml(
name = "手写·XPath"
root = "http://127.0.0.1/"
drop_lines = ['^请收藏本站']
[search]
method = "GET"
address = "a/search?q={keyword}"
links = '//div[@class="hit"]/a/@href'
names = '//div[@class="hit"]/a/text()'
authors = '//div[@class="hit"]/span[@class="author"]/text()'
authors_drop = '^作者：'
latest_chapters = '//div[@class="hit"]/span[@class="latest"]/text()'
[list]
links = '//div[@id="list"]//dd/a/@href'
names = '//div[@id="list"]//dd/a/text()'
[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="content"]/text()'
)toml";

// CSS: a POST search answered by a table with a header row, the list in a
// ul, the text in <p>s beside a script.
Pages css_layout() {
  Pages pages{{"/b/search.php", html("<table class=\"grid\"><tr><th>书名</th><th>作者</th></tr>"
                                     "<tr><td class=\"n\"><a href=\"/b/12/\">寒江雪</a></td><td class=\"w\">顾北</td></tr>"
                                     "<tr><td class=\"n\"><a href=\"/b/13/\">寒江雪外传</a></td><td class=\"w\">林一</td></tr></table>")}};
  std::string list = "<div class=\"box\"><h2>目录</h2><ul class=\"chapters\">";
  for (std::size_t i = 0; i < book().size(); ++i) {
    list += "<li><a href=\"/b/12/" + n(i) + ".html\">" + book()[i].title + "</a></li>";
    std::string text = "<h1>" + book()[i].title + "</h1><div class=\"txt\">";
    for (const std::string& line : book()[i].paragraphs) text += "<p>" + line + "</p>";
    pages["/b/12/" + n(i) + ".html"] = html(text + "<script>show_ad();</script></div>");
  }
  pages["/b/12/"] = html(list + "</ul></div><ul class=\"links\"><li><a href=\"/\">首页</a></li></ul>");
  return pages;
}

constexpr std::string_view css_by_hand = R"toml(
name = "手写·CSS"
root = "http://127.0.0.1/"
[search]
method = "POST"
address = "b/search.php"
body = "searchkey={keyword}&type=articlename"
links = '//table[@class="grid"]//td[@class="n"]/a/@href'
names = '//table[@class="grid"]//td[@class="n"]/a/text()'
authors = '//table[@class="grid"]//td[@class="w"]/text()'
[list]
links = '//ul[@class="chapters"]/li/a/@href'
names = '//ul[@class="chapters"]/li/a/text()'
[chapter]
title = '//h1/text()'
paragraphs = '//div[@class="txt"]/p/text()'
)toml";

// The chained form: a head row before the hits, names in 《》, a block of
// the latest chapters (newest first) at the top of the list, the text as
// the content's own text nodes, with a mark at its end.
Pages chained_layout() {
  Pages pages{{"/c/s", html("<ul class=\"result\"><li class=\"head\">书名 作者 最新</li>"
                            "<li><a href=\"/c/7/\">《寒江雪》</a><span>顾北</span><span>第4章 归途</span></li>"
                            "<li><a href=\"/c/8/\">《寒江雪外传》</a><span>林一</span><span>第1章 起</span></li></ul>")}};
  std::string list = "<div id=\"list\"><dl><dt>最新章节</dt>";
  for (std::size_t i = book().size(); i-- > book().size() - 3;) {
    list += "<dd><a href=\"/c/7/" + n(i) + ".html\">" + book()[i].title + "</a></dd>";
  }
  list += "<dt>正文</dt>";
  for (std::size_t i = 0; i < book().size(); ++i) {
    list += "<dd><a href=\"/c/7/" + n(i) + ".html\">正文 " + book()[i].title + "</a></dd>";
    std::string text = "<h1>" + book()[i].title + "</h1><div id=\"content\">";
    for (const std::string& line : book()[i].paragraphs) text += "　　" + line + "<br><br>";
    pages["/c/7/" + n(i) + ".html"] = html(text + "（本章完）<p class=\"note\">本站提示</p></div>");
  }
  pages["/c/7/"] = html(list + "</dl></div>");
  return pages;
}

constexpr std::string_view chained_by_hand = R"toml(
name = "手写·链式"
root = "http://127.0.0.1/"
[search]
method = "GET"
address = "c/s?k={keyword}&p=1"
links = '//ul[@class="result"]/li/a/@href'
names = '//ul[@class="result"]/li/a/text()'
names_drop = '[《》]'
authors = '//ul[@class="result"]/li/span[1]/text()'
latest_chapters = '//ul[@class="result"]/li/span[2]/text()'
[list]
links = '//div[@id="list"]/dl/dt[2]/following-sibling::dd/a/@href'
names = '//div[@id="list"]/dl/dt[2]/following-sibling::dd/a/text()'
names_drop = '^正文\s*'
[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="content"]/text()'
paragraphs_drop = '（本章完）'
)toml";

// Pages: the book's page links its list, which shows the newest chapter
// first over two pages; each chapter runs over two pages, its title
// marked "（1/2）"; the site is in GBK.
Pages paged_layout() {
  Pages pages{{"/d/search", html("<div class=\"list\">"
                                 "<div class=\"item\"><h3><a href=\"/d/9/\">寒江雪</a></h3><p class=\"meta\"><span>武侠</span><span>顾北</span></p></div>"
                                 "<div class=\"item\"><h3><a href=\"/d/10/\">寒江雪外传</a></h3><p class=\"meta\"><span>武侠</span><span>林一</span></p></div></div>")},
              {"/d/9/", html("<h1>寒江雪</h1><p>作者：顾北</p><a class=\"read\" href=\"/d/9/index_1.html\">开始阅读</a>")}};
  std::string first = "<ul id=\"chapters\">", second = first;
  for (std::size_t i = book().size(); i-- > 0;) {
    (i >= 2 ? first : second) += "<li><a href=\"/d/9/" + n(i) + ".html\">" + book()[i].title + "</a></li>";
    const std::vector<std::string>& lines = book()[i].paragraphs;
    const std::size_t half = lines.size() / 2;
    std::string one = "<h1>" + book()[i].title + "（1/2）</h1><div id=\"text\">";
    for (std::size_t k = 0; k < half; ++k) one += "<p>" + lines[k] + "</p>";
    pages["/d/9/" + n(i) + ".html"] = html(one + "</div><a href=\"/d/9/" + n(i) + "_2.html\">下一页</a>");
    std::string two = "<h1>" + book()[i].title + "（2/2）</h1><div id=\"text\">";
    for (std::size_t k = half; k < lines.size(); ++k) two += "<p>" + lines[k] + "</p>";
    const std::string next = i + 1 < book().size() ? "/d/9/" + std::to_string(i + 2) + ".html" : "/d/9/";
    pages["/d/9/" + n(i) + "_2.html"] = html(two + "</div><a href=\"" + next + "\">下一页</a>");
  }
  pages["/d/9/index_1.html"] = html(first + "</ul><a href=\"/d/9/index_2.html\">下一页</a>");
  pages["/d/9/index_2.html"] = html(second + "</ul>");
  return pages;
}

constexpr std::string_view paged_by_hand = R"toml(
name = "手写·分页"
root = "http://127.0.0.1/"
[search]
method = "GET"
address = "d/search?q={keyword}"
charset = "GBK"
links = '//div[@class="item"]/h3/a/@href'
names = '//div[@class="item"]/h3/a/text()'
authors = '//div[@class="item"]/p[@class="meta"]/span[last()]/text()'
[list]
address = '//a[@class="read"]/@href'
links = '//ul[@id="chapters"]/li/a/@href'
names = '//ul[@id="chapters"]/li/a/text()'
next_page = '//a[text()="下一页"]/@href'
reverse = true
[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
next_page = '//a[text()="下一页"]/@href'
)toml";

struct SampleRow {
  const char* name;
  std::string_view sources;  // the sample file
  std::string_view by_hand;  // the channel a person writes for the layout
  std::function<Pages()> layout;
  const char* charset;
  const char* book_path;  // the book's address on the site, as the search gives it
  const char* author;     // the first hit's author, as both channels give it
  bool post;              // the search is a POST
  const char* request;    // the search's query or POST body for 寒江雪
};
void PrintTo(const SampleRow& row, std::ostream* out) { *out << row.name; }

class ImportedSource : public InTempWorkDir, public testing::WithParamInterface<SampleRow> {
 protected:
  static bookspider::Channel channel_at(const std::string& text, const std::string& root) {
    bookspider::Channel channel = bookspider::read_channel(text, "channel.toml");
    channel.root = root;
    return channel;
  }
};

TEST_P(ImportedSource, SearchesAndDownloadsAsTheChannelWrittenByHand) {
  const SampleRow& row = GetParam();
  const auto imported = bookspider::import_book_sources(row.sources, "sample.json");
  ASSERT_EQ(imported.size(), 1u);
  ASSERT_FALSE(imported[0].channel.empty()) << imported[0].reason;
  testsite::FixedPagesSite site(row.layout(), row.charset);
  bookspider::BiQuGe from_source(channel_at(imported[0].channel, site.root()), quick_limits());
  bookspider::BiQuGe by_hand(channel_at(std::string(row.by_hand), site.root()), quick_limits());

  const auto hits = from_source.search_book("寒江雪");
  EXPECT_EQ(row.post ? site.last_form() : site.last_query(), row.request) << imported[0].channel;
  EXPECT_EQ(hits, by_hand.search_book("寒江雪")) << imported[0].channel;
  ASSERT_EQ(hits.size(), 2u) << imported[0].channel;
  EXPECT_EQ(hits[0].book_name, "寒江雪");
  EXPECT_EQ(hits[0].author, row.author);
  EXPECT_EQ(hits[1].book_name, "寒江雪外传");
  ASSERT_EQ(hits[0].book_url, site.root() + row.book_path);

  std::filesystem::create_directory("source");
  std::filesystem::create_directory("hand");
  std::filesystem::current_path(work() / "source");
  const CapturedRun imported_run = run_start(from_source, "寒江雪", hits[0].book_url);
  std::filesystem::current_path(work() / "hand");
  const CapturedRun hand_run = run_start(by_hand, "寒江雪", hits[0].book_url);
  std::filesystem::current_path(work());
  ASSERT_TRUE(imported_run.report.complete()) << imported_run.errors << imported[0].channel;
  ASSERT_TRUE(hand_run.report.complete()) << hand_run.errors;

  const std::string text = read_file(work() / "source" / utf8_path("寒江雪") / utf8_path("寒江雪.txt"));
  EXPECT_EQ(text, read_file(work() / "hand" / utf8_path("寒江雪") / utf8_path("寒江雪.txt")));
  EXPECT_EQ(text, book_text(book())) << imported[0].channel;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ImportedSource,
    testing::Values(
        SampleRow{"XPath", xpath_source_json, xpath_by_hand, xpath_layout, "UTF-8", "a/book/", "顾北",
                  false, "q=%E5%AF%92%E6%B1%9F%E9%9B%AA"},
        SampleRow{"Css", css_source_json, css_by_hand, css_layout, "UTF-8", "b/12/", "顾北",
                  true, "searchkey=%E5%AF%92%E6%B1%9F%E9%9B%AA&type=articlename"},
        SampleRow{"ChainedWithIndexFilters", chained_source_json, chained_by_hand, chained_layout,
                  "UTF-8", "c/7/", "顾北", false, "k=%E5%AF%92%E6%B1%9F%E9%9B%AA&p=1"},
        SampleRow{"ListOfItsOwnNewestFirstOverPagesInGbk", paged_source_json, paged_by_hand,
                  paged_layout, "GBK", "d/9/", "顾北", false, "q=%BA%AE%BD%AD%D1%A9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
