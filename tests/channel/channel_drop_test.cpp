// Patterns a channel takes out of what its expressions found: labels in
// search columns, marks around book names, words before chapter names.
#include <gtest/gtest.h>

#include <string>

#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/channel_pages.h"

namespace {

using bookspider::BookRecord;
using bookspider::ChannelPages;

// Each `_drop` key belongs to the column it is named after. The patterns stand in single quotes,
// where TOML leaves backslashes alone, so `\(` and `\s` reach the regex unchanged.
constexpr std::string_view dropping_channel = R"toml(
name = "标签站"
root = "http://site.test/"

[search]
method = "GET"
address = "s.php?q={keyword}"
links = '//li/a/@href'
names = '//li/a/text()'
authors = '//li/span[@class="author"]/text()'
latest_chapters = '//li/span[@class="latest"]/text()'
updates = '//li/span[@class="date"]/text()'
names_drop = '[《》]'
authors_drop = '^作者[:：]'
latest_chapters_drop = '^最新章节[:：]|\(.*?\)$'
updates_drop = '更新时间[:：]'

[list]
links = '//dd/a/@href'
names = '//dd/a/text()'
names_drop = '^正文卷?\s*|【免费】'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
paragraphs_drop = '（本章完）|手机阅读：\S+'
)toml";

// Reads the channel anew at each call, so the tests share no state.
ChannelPages pages() { return ChannelPages(bookspider::read_channel(dropping_channel, "标签站.toml")); }

TEST(ChannelDrops, SearchColumnsLoseTheirLabels) {
  const std::string page =
      "<ul><li><a href=\"/b/1/\">《寒江》</a><span class=\"author\">作者：顾北</span>"
      "<span class=\"latest\">最新章节：第9章 雪夜(新)</span>"
      "<span class=\"date\"> 更新时间:2024-06-01 </span></li>"
      "<li><a href=\"/b/2/\">孤城</a><span class=\"author\">林一舟</span>"
      "<span class=\"latest\">第3章 作者：某人</span><span class=\"date\">2024-05-02</span></li></ul>";
  const auto hits = pages().search_hits(page, "text/html; charset=utf-8", "http://site.test/s.php");
  ASSERT_EQ(hits.size(), 2u);
  // The chapter loses both its label in front and "(新)" at its end, so one pattern takes out more
  // than one match. The fields are name, latest chapter, author, update and address.
  EXPECT_EQ(hits[0], (BookRecord{"寒江", "第9章 雪夜", "顾北", "2024-06-01", "http://site.test/b/1/"}));
  // Nothing to take out: the entry stays as it was, the label pattern anchored.
  EXPECT_EQ(hits[1], (BookRecord{"孤城", "第3章 作者：某人", "林一舟", "2024-05-02", "http://site.test/b/2/"}));
}

TEST(ChannelDrops, ListNamesAndParagraphsLoseWhatMatches) {
  // `^正文卷?\s*` takes "正文卷 " off the first name, while the same word at the end of the third stays
  // because the pattern is anchored to the start.
  const auto list = pages().list_page(
      "<dl><dd><a href=\"1.html\">正文卷 第1章 起</a></dd><dd><a href=\"2.html\">第2章 承【免费】</a></dd>"
      "<dd><a href=\"3.html\">第3章 正文</a></dd></dl>",
      "text/html; charset=utf-8", "http://site.test/b/1/");
  ASSERT_EQ(list.chapters.size(), 3u);
  EXPECT_EQ(list.chapters[0].chapter_name, "第1章 起");
  EXPECT_EQ(list.chapters[1].chapter_name, "第2章 承");
  EXPECT_EQ(list.chapters[2].chapter_name, "第3章 正文");

  // The second paragraph matches as a whole. The third has no colon after 手机阅读, so the pattern
  // passes it by.
  const auto chapter = pages().chapter_page(
      "<h1>第1章 起</h1><div id=\"text\"><p>他走了。（本章完）</p><p>手机阅读：m.site.test</p>"
      "<p>手机阅读很方便。</p></div>",
      "text/html; charset=utf-8", "http://site.test/b/1/1.html");
  // A paragraph left empty is gone; the others keep what did not match.
  EXPECT_EQ(chapter.paragraphs, (std::vector<std::string>{"他走了。", "手机阅读很方便。"}));
}

TEST(ChannelDrops, APatternThatDoesNotCompileIsNamedWithItsKey) {
  std::string text(dropping_channel);
  // The quotes are part of what is searched for, so the whole value is swapped. The new pattern
  // leaves a group and a bracket open, which no regex compiler takes.
  text.replace(text.find("'^作者[:：]'"), std::string("'^作者[:：]'").size(), "'作者(['");
  try {
    bookspider::read_channel(text, "标签站.toml");
    FAIL() << "read a pattern that does not compile";
  } catch (const bookspider::ChannelFileError& error) {
    // With several `_drop` keys in one file, the table and key in the message tell which pattern
    // to mend.
    EXPECT_NE(std::string(error.what()).find("[search] authors_drop"), std::string::npos)
        << error.what();
  }
}

}  // namespace
