/*
 * Checks how the rules for reading a book site are worked out from its pages, with no server
 * behind them. The page tests build small HTML pages with the helpers below, put them in a map
 * from address to body and give learn_channel a fetch that answers from that map. What comes back
 * is either a learned channel, whose XPath expressions are compared as exact text, or the reasons
 * in undecided. The other tests take the pieces one by one: numbers in titles, page markers,
 * repeated lines and the patterns made from them. The last one writes a hand-filled book as a
 * channel file and reads it back.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bookspider/channel/channel_file.h"
#include "bookspider/error.h"
#include "bookspider/learn/channel_learning.h"
#include "bookspider/learn/chapter_titles.h"
#include "bookspider/learn/learned_channel_file.h"
#include "bookspider/learn/repeated_lines.h"
#include "bookspider/pages/line_patterns.h"

namespace {

using bookspider::learn_channel;
using bookspider::LearnedBook;

// Map keys are built from this address, so they must match, character for character, what the
// learner asks for. The host with its port is also the name expected of the channel in the last
// test.
constexpr const char* root = "http://127.0.0.1:9/";

// Pages by address, answered from memory; any other address is a 404.
bookspider::PageFetch pages_of(std::map<std::string, std::string> pages) {
  // The lambda owns its map, so a test may clear or refill its own pages afterwards without
  // changing a fetch made earlier.
  return [pages = std::move(pages)](const std::string& address) {
    bookspider::FetchedPage page;
    page.address = address;
    page.content_type = "text/html; charset=utf-8";
    const auto found = pages.find(address);
    if (found == pages.end()) {
      // Only a miss sets the status. An address mapped to an empty body is a hit, which is how the
      // "no HTML content" case differs from the 404 one.
      page.status = 404;
    } else {
      page.body = found->second;
    }
    return page;
  };
}

// Writes exactly one closing body tag of its own, which the short-chapter test searches for to put
// a footer in.
std::string html(const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"><title>书</title></head><body>" + body +
         "</body></html>";
}

// The prefix decides how the hrefs are to be read: with "/b/" the first is "/b/1.html", from the
// site's root; with "" it is "1.html", beside the list page. The caller supplies the enclosing
// list element.
std::string chapter_links(const std::string& prefix, int count, const std::string& tag = "li") {
  std::string links;
  for (int n = 1; n <= count; ++n) {
    links += "<" + tag + "><a href=\"" + prefix + std::to_string(n) + ".html\">第" +
             std::to_string(n) + "章 风起</a></" + tag + ">";
  }
  return links;
}

// Six lines of chapter n's prose, each followed by two <br>.
std::string prose(int n) {
  std::string text;
  for (int line = 0; line < 6; ++line) {
    // Chapter and line number stand in every line, so no line of prose comes twice over the
    // chapters. Without them the prose would look like a line the site repeats, and the test that
    // expects no drop_lines would no longer hold.
    text += "　　第" + std::to_string(n) + "章的第" + std::to_string(line) +
            "段，夜色渐深，江面上起了一层薄雾，远处的灯火忽明忽暗。<br /><br />";
  }
  return text;
}

// The block must leave exactly one div open, since the prose and a single closing tag follow it.
// Whole elements may come before that div: an empty "content" div followed by an open "other" one
// moves the prose into "other" and leaves "content" with nothing.
std::string chapter(int n, const std::string& block = "<div id=\"content\">") {
  return html("<h1>第" + std::to_string(n) + "章 风起</h1><div class=\"nav\"><a href=\"/\">首页</a></div>" +
              block + prose(n) + "</div>");
}

// An empty list gives an empty string, so a search in it for an expected reason fails as it
// should.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + " | ";
  return text;
}

// What the learner cannot decide it says, and it gives no channel to read with.
TEST(ChannelLearning, SaysWhatItCouldNotDecide) {
  const std::string list = std::string(root) + "b/";
  // Each case gives only the pages it needs; any other address answers 404. The case with a list
  // and no chapter pages rests on that: the list is found, and asking for a chapter is what fails.
  struct Case {
    const char* what;
    std::map<std::string, std::string> pages;
    // A part of the expected reason, looked for anywhere in the joined ones, so the learner may
    // add addresses or other detail around it.
    const char* said;
  } cases[] = {
      {"links that are no chapters",
       {{list, html("<ul><li><a href=\"/top/\">排行榜</a></li><li><a href=\"/full/\">完本</a></li>"
                    "<li><a href=\"/new/\">新书</a></li><li><a href=\"/a/\">剑来</a></li></ul>")}},
       "no chapter list found"},
      {"two lists of different books, alike",
       {{list, html("<div id=\"one\"><ul>" + chapter_links("/x/", 12) + "</ul></div><div id=\"two\"><ul>" +
                    chapter_links("/y/", 12) + "</ul></div>")}},
       "two chapter lists alike"},
      {"a chapter whose text is elsewhere",
       {{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")},
        {std::string(root) + "b/1.html", chapter(1)},
        {std::string(root) + "b/2.html", chapter(2, "<div id=\"content\"></div><div id=\"other\">")},
        {std::string(root) + "b/3.html", chapter(3)}},
       "not where the first chapter had it"},
      {"a chapter whose text is elsewhere, a line left where the others have theirs",
       {{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")},
        {std::string(root) + "b/1.html", chapter(1)},
        {std::string(root) + "b/2.html",
         chapter(2, "<div id=\"content\">　　请收藏本站，更新最快。<br /></div><div id=\"other\">")},
        {std::string(root) + "b/3.html", chapter(3)}},
       "not where the first chapter had it"},
      {"a chapter with two blocks of its prose alike",
       {{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")},
        {std::string(root) + "b/1.html", chapter(1)},
        {std::string(root) + "b/2.html", chapter(2, "<div id=\"twin\">" + prose(2) + "</div><div id=\"content\">")},
        {std::string(root) + "b/3.html", chapter(3)}},
       "two blocks of text alike"},
      {"chapters each with two blocks of prose alike",
       {{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")},
        {std::string(root) + "b/1.html", chapter(1, "<div id=\"twin\">" + prose(1) + "</div><div id=\"content\">")},
        {std::string(root) + "b/2.html", chapter(2, "<div id=\"twin\">" + prose(2) + "</div><div id=\"content\">")},
        {std::string(root) + "b/3.html", chapter(3, "<div id=\"twin\">" + prose(3) + "</div><div id=\"content\">")},
        {std::string(root) + "b/4.html", chapter(4, "<div id=\"twin\">" + prose(4) + "</div><div id=\"content\">")}},
       "two blocks of text alike"},
      {"a chapter page the site does not give",
       {{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")}},
       "the site answered 404"},
      {"a list page that is no HTML",
       {{list, ""}},
       "no HTML content"},
  };
  for (const Case& c : cases) {
    const LearnedBook book = learn_channel(list, pages_of(c.pages));
    // Neither check stops the loop, so one failing case does not hide those after it.
    EXPECT_FALSE(book.learned()) << c.what;
    EXPECT_NE(joined(book.undecided).find(c.said), std::string::npos)
        << c.what << ": " << joined(book.undecided);
  }
}

// The list found among navigation, rankings and the newest chapters, its
// links relative, root-relative and absolute alike.
TEST(ChannelLearning, FindsTheListAmongOtherLinks) {
  const std::string list = std::string(root) + "b/";
  std::string links;
  for (int n = 1; n <= 9; ++n) {
    // Three ways of writing the same folder, in turn: chapter 1 is "/b/1.html", chapter 2 the full
    // address and chapter 3 "3.html". Read against the list's address, all of them lead to the
    // keys filled in below.
    const std::string href = n % 3 == 0 ? std::to_string(n) + ".html"
                             : n % 3 == 1 ? "/b/" + std::to_string(n) + ".html"
                                          : std::string(root) + "b/" + std::to_string(n) + ".html";
    links += "<dd><a href=\"" + href + "\">第" + std::to_string(n) + "章 风起</a></dd>";
  }
  std::string newest = "<dt>最新章节</dt>";
  // Chapters 9 down to 6 are linked here a second time, in the same dl as the full list. Tag and
  // titles are like the list's own, so only the dt headings tell the two runs apart.
  for (int n = 9; n >= 6; --n) {
    newest += "<dd><a href=\"" + std::to_string(n) + ".html\">第" + std::to_string(n) + "章 风起</a></dd>";
  }
  std::map<std::string, std::string> pages{
      {list, html("<div class=\"nav\"><a href=\"/\">首页</a><a href=\"/top/\">排行</a></div>"
                  "<ol class=\"rank\"><li><a href=\"/c/\">剑来</a></li><li><a href=\"/d/\">雪中</a></li></ol>"
                  "<div id=\"list\"><dl>" + newest + "<dt>正文</dt>" + links + "</dl></div>")}};
  for (int n = 1; n <= 9; ++n) pages[std::string(root) + "b/" + std::to_string(n) + ".html"] = chapter(n);
  const LearnedBook book = learn_channel(list, pages_of(pages));
  ASSERT_TRUE(book.learned()) << joined(book.undecided);
  // The dl holds 13 dd elements, 4 newest and 9 in the list. Starting after the last dt leaves
  // just the 9. The comparison is of text, so another expression that selects the same links would
  // fail here too.
  EXPECT_EQ(book.channel.list.links, "//div[@id=\"list\"]/dl/dt[last()]/following-sibling::dd/a[@href]/@href");
  // The prose stands directly in the div, parted by line breaks, so each line is a text node of
  // its own.
  EXPECT_EQ(book.channel.chapter.paragraphs, "//div[@id=\"content\"]/text()");
  EXPECT_EQ(book.channel.chapter.title, "//h1/text()");
  EXPECT_TRUE(book.channel.drop_lines.empty());
}

// A short chapter (a note from the author) among the first ones read holds
// less text than the site's footer, or about as much, with the site's line
// above it: its text is still where the others have theirs, whether it
// comes first or later.
TEST(ChannelLearning, AShortChapterHasItsTextWhereTheOthersHaveTheirs) {
  const std::string list = std::string(root) + "b/";
  const std::string footer =
      "<div class=\"footer\"><p>本站所有小说为转载作品，所有章节均由网友上传，转载至本站只是为了宣传，"
      "让更多读者欣赏。</p></div>";
  const std::string site_line = "　　天才一秒记住本站地址：www.site.test<br />";
  const struct {
    int short_one;
    bool site_line;
  } cases[] = {{1, false}, {2, false}, {1, true}, {3, true}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> pages{{list, html("<dl>" + chapter_links("/b/", 5, "dd") + "</dl>")}};
    // The site's line goes into the block itself, ahead of the text, so long and short chapters
    // both carry it.
    const std::string block = "<div id=\"content\">" + (c.site_line ? site_line : "");
    for (int n = 1; n <= 5; ++n) {
      // Built by hand because chapter() would add six lines of prose; the note has one line in the
      // same block.
      std::string page = n == c.short_one
                             ? html("<h1>第" + std::to_string(n) + "章 风起</h1>" + block +
                                    "　　今天请假一天，明天补上。<br /></div>")
                             : chapter(n, block);
      // Every page gets the footer, the short one included, so there the footer competes with the
      // note for being the chapter's text.
      page.insert(page.find("</body>"), footer);
      pages[std::string(root) + "b/" + std::to_string(n) + ".html"] = page;
    }
    const LearnedBook book = learn_channel(list, pages_of(pages));
    ASSERT_TRUE(book.learned()) << c.short_one << c.site_line << ": " << joined(book.undecided);
    EXPECT_EQ(book.channel.chapter.paragraphs, "//div[@id=\"content\"]/text()") << c.short_one << c.site_line;
    EXPECT_EQ(book.channel.chapter.title, "//h1/text()") << c.short_one << c.site_line;
  }
}

// Hrefs written to be put after the root ("b/1.html" on the page
// b/index.html), as the built-in site writes them: read so when the first
// chapter is not where a browser would look.
TEST(ChannelLearning, TakesHrefsAfterTheRootWhenTheSiteWritesThemSo) {
  const std::string list = std::string(root) + "b/index.html";
  // Read as a browser would from b/index.html, "b/1.html" leads to /b/b/1.html, which is not in
  // the map and answers 404. Put after the root it leads to /b/1.html, which is.
  std::map<std::string, std::string> pages{{list, html("<div id=\"list\"><dl>" + chapter_links("b/", 6, "dd") + "</dl></div>")}};
  for (int n = 1; n <= 6; ++n) pages[std::string(root) + "b/" + std::to_string(n) + ".html"] = chapter(n);
  const LearnedBook book = learn_channel(list, pages_of(pages));
  ASSERT_TRUE(book.learned()) << joined(book.undecided);
  EXPECT_EQ(book.channel.list.join, bookspider::LinkJoin::append);

  // Where the page's own reading finds them, it stays.
  pages.clear();
  // Now the hrefs are "1.html", which lead to /b/1.html from the list page but to /1.html after
  // the root, so the first reading works and must be kept.
  pages[list] = html("<div id=\"list\"><dl>" + chapter_links("", 6, "dd") + "</dl></div>");
  for (int n = 1; n <= 6; ++n) pages[std::string(root) + "b/" + std::to_string(n) + ".html"] = chapter(n);
  const LearnedBook resolved = learn_channel(list, pages_of(pages));
  ASSERT_TRUE(resolved.learned()) << joined(resolved.undecided);
  EXPECT_EQ(resolved.channel.list.join, bookspider::LinkJoin::resolve);
}

// A number counts with a chapter word after it (章, 节, 回, 卷), or at the start with more title
// behind it, as in "012 序". Chinese numerals are worked out, so 一百零三 is 103. A page number, a
// date, a bare "12" and 第章 without a number all give nullopt.
TEST(ChapterTitles, NumbersWhatLooksLikeAChapterTitle) {
  const struct {
    const char* title;
    std::optional<long> number;
  } cases[] = {
      {"第12章 夜行", 12},        {"第一百零三章 归来", 103}, {"  第 7 节", 7},
      {"第二十回 山雨", 20},      {"第三卷 风起", 3},         {"012 序", 12},
      {"12、开端", 12},           {"第一千二百章", 1200},     {"第两万章", 20000},
      {"首页", std::nullopt},     {"下一页", std::nullopt},   {"第1页", std::nullopt},
      {"2024-06-01", std::nullopt}, {"12", std::nullopt},     {"第章", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bookspider::chapter_number(c.title), c.number) << c.title;
}

TEST(ChapterTitles, PageMarkersComeOff) {
  const struct {
    const char* heading;
    const char* title;
    // Set only when the heading is a first page's. It stops after the slash, so "（1/" fits
    // whatever the total is; "（2/2）" comes off the title but gives none.
    std::optional<std::string> first_marker;
  } cases[] = {
      {"第3章 夜行（1/2）", "第3章 夜行", "（1/"},
      {"第3章 夜行(第1/3页)", "第3章 夜行", "(第1/"},
      {"第3章 夜行（2/2）", "第3章 夜行", std::nullopt},
      {"第3章 夜行_2", "第3章 夜行", std::nullopt},
      {"第3章 风起（上）", "第3章 风起（上）", std::nullopt},
      {"第3章 1/2", "第3章 1/2", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bookspider::without_page_marker(c.heading), c.title) << c.heading;
    EXPECT_EQ(bookspider::first_page_marker(c.heading), c.first_marker) << c.heading;
  }
}

// What counts is the number of chapters that hold a line: "本章完" is in 3 of 4 and goes. Being
// common is not enough, though, as "……" is in all four and stays. The result lists lines in the
// order they first come.
TEST(RepeatedLines, DropsTheSitesLinesAndKeepsTheStorys) {
  const std::vector<std::vector<std::string>> chapters = {
      {"天才一秒记住本站地址", "他走了。", "……", "本章完"},
      {"天才一秒记住本站地址", "手机阅读最快更新，他笑了。", "……", "本章完"},
      {"天才一秒记住本站地址", "雨停了。", "……", "本章完", "本章完"},
      {"天才一秒记住本站地址", "他走了。", "……"},
  };
  // "他走了。" comes in two of four chapters: half of them, so it goes too;
  // with one more chapter it would not.
  EXPECT_EQ(bookspider::repeated_lines(chapters),
            (std::vector<std::string>{"天才一秒记住本站地址", "他走了。", "本章完"}));
  auto more = chapters;
  more.push_back({"天才一秒记住本站地址", "风起。"});
  // With five chapters "他走了。" is in 2 of 5, under half, and stays, while "本章完" is in 3 of 5 and
  // still goes.
  EXPECT_EQ(bookspider::repeated_lines(more),
            (std::vector<std::string>{"天才一秒记住本站地址", "本章完"}));
  EXPECT_TRUE(bookspider::repeated_lines({{"本章完"}}).empty());  // one chapter proves nothing
}

TEST(RepeatedLines, PatternsMatchTheWholeLineAlone) {
  // The first two lines are full of characters that mean something in a regular expression, such
  // as ?, (, [, * and +, so they match themselves only if the pattern escapes them.
  for (const std::string line : {"请收藏本站：https://www.a.test/?x=1&y=(2)", "[广告] a.b*c+d", "本章完"}) {
    const bookspider::LinePatterns pattern({bookspider::exact_line_pattern(line)});
    EXPECT_TRUE(pattern.matches(line)) << line;
    // Text added after the line, then before it, must stop the match; otherwise a sentence of the
    // story that quotes the site's line would be dropped with it.
    EXPECT_FALSE(pattern.matches(line + "。")) << line;
    EXPECT_FALSE(pattern.matches("他说：" + line)) << line;
  }
}

// learn-channel's file reads back as the channel that was learned.
TEST(LearnedChannelFile, ReadsBackAsTheLearnedChannel) {
  LearnedBook book;
  book.book_name = "书";
  book.charset = "gbk";
  book.notes = {"the list: 9 chapters"};
  bookspider::Channel& channel = book.channel;
  channel.root = root;
  channel.list.links = "//div[@id=\"list\"]/dl/dt[2]/following-sibling::dd/a[@href]/@href";
  channel.list.names = "//div[@id=\"list\"]/dl/dt[2]/following-sibling::dd/a[@href]/text()";
  channel.list.next_page = "//select/option[@selected]/following-sibling::option[1]/@value";
  channel.list.reverse = true;
  channel.list.join = bookspider::LinkJoin::append;
  // Adding the marker to the heading before cutting at it keeps headings without one whole:
  // XPath's substring-before gives an empty string when the marker is not found. "第3章 夜行（1/2）" and
  // "第3章 夜行" both give "第3章 夜行".
  channel.chapter.title = "normalize-space(substring-before(concat(//h1, \"（1/\"), \"（1/\"))";
  channel.chapter.paragraphs = "//div[@class='txt']/p/text()";
  channel.chapter.next_page = "//a[normalize-space(.)=\"下一页\"]/@href";
  // The second pattern holds a backslash and a single quote, and the expressions above hold quotes
  // of both kinds, so the file's quoting must carry each of them through unchanged.
  channel.drop_lines = {"^本章完$", "^it\\'s\\.$"};
  const std::string text = bookspider::learned_channel_file(book, std::string(root) + "b/");
  const bookspider::Channel read = bookspider::read_channel(text, "learned.toml");
  // No name was set on the channel; the file takes it from the address.
  EXPECT_EQ(read.name, "127.0.0.1:9");
  EXPECT_EQ(read.root, channel.root);
  // The charset is written only as a commented-out line, in capitals, so it reads back empty
  // although the book was learned as "gbk". The last check looks for that line in the text itself.
  EXPECT_EQ(read.charset, "");
  EXPECT_EQ(read.list.links, channel.list.links);
  EXPECT_EQ(read.list.names, channel.list.names);
  EXPECT_EQ(read.list.next_page, channel.list.next_page);
  EXPECT_TRUE(read.list.reverse);
  EXPECT_EQ(read.list.join, bookspider::LinkJoin::append);
  EXPECT_EQ(read.chapter.title, channel.chapter.title);
  EXPECT_EQ(read.chapter.paragraphs, channel.chapter.paragraphs);
  EXPECT_EQ(read.chapter.next_page, channel.chapter.next_page);
  EXPECT_EQ(read.drop_lines, channel.drop_lines);
  EXPECT_NE(text.find("# charset = \"GBK\""), std::string::npos) << text;
}

}  // namespace
