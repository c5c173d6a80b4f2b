/*
 * Checks what ChannelPages gets out of pages given as strings: search hits, chapter lists,
 * chapters, and what each expression finds. pages() reads a channel text with read_channel and
 * wraps the result anew at each call, so no test leaves state to another. The costly cases first
 * replace one line of channel_text and expect the reading to give up with an error. The address
 * passed beside a page is what its relative links are resolved against. A page that is not the
 * chapter gives SoftRefusal, which the tests keep apart from other errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/pages/charset.h"

namespace {

using bookspider::ChannelPages;
using bookspider::SoftRefusal;

// The costly cases find their lines here by exact text, so a line changed here must be changed in
// their rows as well. The first drop line is anchored to the start of a paragraph, the second
// matches anywhere in it.
constexpr std::string_view channel_text = R"toml(
name = "某站"
root = "http://site.test/"
refusal_phrases = ["访问过于频繁"]
drop_lines = ['^请收藏本站', '点击下一页继续阅读']

[search]
method = "GET"
address = "s.php?q={keyword}"
links = '//div[@class="hit"]/a/@href'
names = '//div[@class="hit"]/a/text()'
authors = '//div[@class="hit"]/span/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'
next_page = '//a[@class="next"]/@href'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
next_page = '//a[text()="下一页"]/@href'
)toml";

// Called without an argument it gives the channel above; the costly cases pass their altered text.
ChannelPages pages(std::string_view text = channel_text) {
  return ChannelPages(bookspider::read_channel(text, "某站.toml"));
}

// A channel's pattern or expression that backtracks or walks the page without
// end gives up at its bound: an error naming the key, never a hang and never
// a line silently kept.
struct Costly {
  const char* name;
  // Must stand in channel_text word for word, or replace throws before the page is read.
  std::string line;         // a line of channel_text
  std::string replacement;  // what it becomes
  // Also the name of the TOML table, so the test builds the "[list] " or "[chapter] " of the
  // expected message from it.
  std::string kind;         // the page it is read on: "list" or "chapter"
  std::string page;
  std::string says;  // in the message, beside the key
};

std::string repeated_text(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Failures then show the name of the case and not the bytes of the struct.
void PrintTo(const Costly& costly, std::ostream* out) { *out << costly.name; }

class CostlyChannel : public testing::TestWithParam<Costly> {};

TEST_P(CostlyChannel, GivesUpWithAnErrorNamingTheKey) {
  const Costly& costly = GetParam();
  std::string text(channel_text);
  text.replace(text.find(costly.line), costly.line.size(), costly.replacement);
  // Outside the try block on purpose: the altered channel must still be read without error, as its
  // patterns are valid and only running them on the page is costly.
  const ChannelPages channel = pages(text);
  // The replacement begins with its key, so cutting at " =" turns "links = '//ul..." into "links".
  const std::string key = costly.replacement.substr(0, costly.replacement.find(" ="));
  const auto read = [&] {
    if (costly.kind == "list") {
      channel.list_page(costly.page, "", "http://site.test/b/");
    } else {
      channel.chapter_page(costly.page, "", "http://site.test/b/1.html");
    }
  };
  // Each case runs twice, first through the page reader and then through found_on. drop_lines
  // takes part in the first round only.
  for (const bool trying : {false, true}) {
    // As a run reads the page, and as check-channel shows what each expression finds.
    if (trying && key == "drop_lines") continue;
    try {
      if (trying) {
        channel.found_on(costly.kind, costly.page, "", "http://site.test/b/");
      } else {
        read();
      }
      ADD_FAILURE() << "the page was read" << (trying ? " for trying" : "");
    } catch (const bookspider::Error& error) {  // ChannelGaveUp, which a run tells apart
      const std::string message = error.what();
      // drop_lines stands at the top of the file, outside any table, so its name comes without
      // brackets; the others read like "[list] links".
      const std::string named = key == "drop_lines" ? key : "[" + costly.kind + "] " + key;
      EXPECT_TRUE(message.starts_with(named + ": ")) << message;
      EXPECT_NE(message.find(costly.says), std::string::npos) << message;
    }
  }
}

// In the first row a paragraph has 4 × 8 = 32 characters before its full stop. They can be split
// into runs in 2^31 ways, and none lets the pattern reach the end. In the others, 300 nodes each
// ask about 300 nodes that each count 300, about 27 million visits as written.
INSTANTIATE_TEST_SUITE_P(
    Costlies, CostlyChannel,
    testing::Values(
        // Exponential backtracking on every line of CJK text ending in punctuation.
        Costly{"NestedRepeatInDropLines", "drop_lines = ['^请收藏本站', '点击下一页继续阅读']",
               R"(drop_lines = ['^请收藏本站', '^(\w+\s?)*$'])", "chapter",
               "<h1>第一章</h1><div id=\"text\">" +
                   repeated_text("<p>" + repeated_text("天地玄黄宇宙洪荒", 4) + "。</p>", 3) +
                   "</div>",
               R"(the pattern "^(\w+\s?)*$")"},
        // Each link walks every link of the page once for each link.
        Costly{"CountsInCountsInListLinks", "links = '//ul/li/a/@href'",
               "links = '//ul/li/a[count(//a[count(//a)>0])>0]/@href'", "list",
               "<ul>" + repeated_text("<li><a href=\"1.html\">章</a></li>", 300) + "</ul>",
               "XPath expression"},
        Costly{"CountsInCountsInParagraphs", "paragraphs = '//div[@id=\"text\"]/p/text()'",
               "paragraphs = '//p[count(//p[count(//p)>0])>0]/text()'", "chapter",
               "<h1>第一章</h1><div id=\"text\">" + repeated_text("<p>段。</p>", 300) + "</div>",
               "XPath expression"}),
    [](const testing::TestParamInfo<Costly>& info) { return std::string(info.param.name); });

TEST(ChannelPages, SearchHitsTakeLinksAsABrowserWouldAndLeftOutColumnsEmpty) {
  const std::string page =
      "<html><body>"
      "<div class=\"hit\"><a href=\"/book/1/\">甲书</a><span>甲</span></div>"
      "<div class=\"hit\"><a href=\"2/\">乙书</a><span>乙</span></div>"
      "<div class=\"hit\"><a href=\"https://other.test/book/3/\">丙书</a><span>丙</span></div>"
      "</body></html>";
  // The page lies in /s/, so "2/" becomes /s/2/, while "/book/1/" starts from the root of the site
  // and a full address is kept even on another host.
  const auto hits = pages().search_hits(page, "text/html", "http://site.test/s/s.php?q=x");
  ASSERT_EQ(hits.size(), 3u);
  // The empty second and fourth fields are the latest chapter and the update, which this channel
  // has no expression for.
  EXPECT_EQ(hits[0], (bookspider::BookRecord{"甲书", "", "甲", "", "http://site.test/book/1/"}));
  EXPECT_EQ(hits[1].book_url, "http://site.test/s/2/");
  EXPECT_EQ(hits[2].book_url, "https://other.test/book/3/");
  // A column with fewer entries than links fails the search, as the built-in one does.
  const std::string short_authors =
      "<div class=\"hit\"><a href=\"/1/\">甲书</a></div><div class=\"hit\"><a href=\"/2/\">乙书</a>"
      "<span>乙</span></div>";
  // Two links but one author: pairing by position would give 乙 to the first book, so the search
  // fails as a whole.
  EXPECT_THROW(pages().search_hits(short_authors, "", "http://site.test/s.php"), bookspider::Error);
}

TEST(ChannelPages, ListPagesGiveTheirChaptersAndTheNextPage) {
  const std::string page =
      "<ul><li><a href=\"1.html\">第一章</a></li><li><a href=\"/b/2.html\">第二章</a></li></ul>"
      "<a class=\"next\" href=\"index_2.html\">下一页</a>";
  const auto list = pages().list_page(page, "", "http://site.test/b/index.html");
  ASSERT_EQ(list.chapters.size(), 2u);
  EXPECT_EQ(list.chapters[0], (bookspider::ChapterLink{"http://site.test/b/1.html", "第一章"}));
  EXPECT_EQ(list.chapters[1].chapter_url, "http://site.test/b/2.html");
  EXPECT_EQ(list.next_page, "http://site.test/b/index_2.html");
  // A list without links or a next page is not an error here; an empty next_page says there is
  // none.
  EXPECT_EQ(pages().list_page("<ul></ul>", "", "http://site.test/b/").next_page, "");
}

TEST(ChannelPages, ChapterPageTrimsParagraphsAndDropsTheSitesLines) {
  const std::string page =
      "<h1> 第一章 开始</h1><div id=\"text\">"
      "<p>\u3000\u3000第一段。</p><p>请收藏本站：site.test</p><p> </p>"
      "<p>第二段，本站不是广告。</p><p>本章未完，点击下一页继续阅读</p></div>"
      "<a href=\"1_2.html\">下一页</a>";
  const auto chapter = pages().chapter_page(page, "", "http://site.test/b/1.html");
  // The title keeps its leading space; trimming is for paragraphs alone.
  EXPECT_EQ(chapter.title, " 第一章 开始");
  // Five paragraphs go in. The blank one and the two that match a drop line are gone, and the
  // ideographic spaces (U+3000) before the first are trimmed. The second keeps 本站, as the word
  // alone matches neither pattern.
  EXPECT_EQ(chapter.paragraphs, (std::vector<std::string>{"第一段。", "第二段，本站不是广告。"}));
  EXPECT_EQ(chapter.next_page, "http://site.test/b/1_2.html");
}

// A 200 page that is not the chapter counts as the site refusing: a phrase of
// the channel's, or no title or text where the channel says they stand.
TEST(ChannelPages, PagesThatAreNotTheChapterAreRefusals) {
  for (const char* page :
       {"<h1>提示</h1><div id=\"text\"><p>访问过于频繁，请稍后再试</p></div>",
        "<html><body><div id=\"text\"><p>正文</p></div></body></html>",
        "<html><body><h1>第一章</h1><div id=\"other\"><p>正文</p></div></body></html>",
        "<html><body><h1>第一章</h1><div id=\"text\"><p>请收藏本站</p></div></body></html>"}) {
    // In turn: a refusal phrase, no title, no element the paragraphs expression finds, and a
    // single paragraph that a drop line removes. The last shows that emptiness is judged after
    // dropping.
    EXPECT_THROW(pages().chapter_page(page, "", "http://site.test/b/1.html"), SoftRefusal) << page;
  }
}

TEST(ChannelPages, PagesInGbkAreDecodedBeforeReading) {
  // The literals are UTF-8, so the text is encoded first to make a true GBK page. The content type
  // given below names no charset, which leaves the meta tag to tell it.
  const std::string page = "<html><head><meta charset=\"gbk\"></head><body><h1>" +
                           bookspider::encode_from_utf8("第一章", "GBK") +
                           "</h1><div id=\"text\"><p>" +
                           bookspider::encode_from_utf8("你好，世界", "GBK") + "</p></div></body></html>";
  const auto chapter = pages().chapter_page(page, "text/html", "http://site.test/1.html");
  EXPECT_EQ(chapter.title, "第一章");
  EXPECT_EQ(chapter.paragraphs, std::vector<std::string>{"你好，世界"});
  // Invalid bytes are a chapter error, not a refusal: the page is not retried as one.
  const std::string broken = page.substr(0, page.size() - 30) + "\xFF\xFF</p></div>";
  // The 30 bytes cut off are 24 of closing tags and three GBK characters of 2 bytes, so the text
  // stops cleanly after 你好 and the \xFF\xFF added is the only thing that cannot be decoded.
  try {
    pages().chapter_page(broken, "text/html", "http://site.test/1.html");
    ADD_FAILURE() << "invalid GBK was read";
  } catch (const SoftRefusal&) {
    // This handler stands before the one for Error, which would otherwise also take a refusal
    // derived from it and hide the mix-up.
    ADD_FAILURE() << "invalid GBK taken for a refusal";
  } catch (const bookspider::Error& error) {
    EXPECT_NE(std::string(error.what()).find("http://site.test/1.html"), std::string::npos);
  }
}

TEST(ChannelPages, WhatEachExpressionFindsForTryingAChannel) {
  const std::string page = "<h1>第一章</h1><div id=\"text\"><p>一</p><p>二</p></div>";
  const auto found = pages().found_on("chapter", page, "", "http://site.test/1.html");
  // One entry for each expression of [chapter], in the order title, paragraphs, next_page.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "[chapter] title");
  EXPECT_EQ(found[0].found, std::vector<std::string>{"第一章"});
  EXPECT_EQ(found[1].found, (std::vector<std::string>{"一", "二"}));
  // An expression that finds nothing still has its entry, with an empty list, and is no error when
  // trying a channel.
  EXPECT_TRUE(found[2].found.empty());
  // A kind of page that the channel does not describe is refused instead of giving an empty
  // result.
  EXPECT_THROW(pages().found_on("cover", page, "", "http://site.test/1.html"), bookspider::Error);
}

}  // namespace
