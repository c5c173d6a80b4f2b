#include <gtest/gtest.h>

#include <string>

#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/pages/charset.h"

namespace {

using bookspider::ChannelPages;
using bookspider::SoftRefusal;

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

ChannelPages pages(std::string_view text = channel_text) {
  return ChannelPages(bookspider::read_channel(text, "某站.toml"));
}

TEST(ChannelPages, SearchHitsTakeLinksAsABrowserWouldAndLeftOutColumnsEmpty) {
  const std::string page =
      "<html><body>"
      "<div class=\"hit\"><a href=\"/book/1/\">甲书</a><span>甲</span></div>"
      "<div class=\"hit\"><a href=\"2/\">乙书</a><span>乙</span></div>"
      "<div class=\"hit\"><a href=\"https://other.test/book/3/\">丙书</a><span>丙</span></div>"
      "</body></html>";
  const auto hits = pages().search_hits(page, "text/html", "http://site.test/s/s.php?q=x");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0], (bookspider::BookRecord{"甲书", "", "甲", "", "http://site.test/book/1/"}));
  EXPECT_EQ(hits[1].book_url, "http://site.test/s/2/");
  EXPECT_EQ(hits[2].book_url, "https://other.test/book/3/");
  // A column with fewer entries than links fails the search, as the built-in one does.
  const std::string short_authors =
      "<div class=\"hit\"><a href=\"/1/\">甲书</a></div><div class=\"hit\"><a href=\"/2/\">乙书</a>"
      "<span>乙</span></div>";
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
  EXPECT_EQ(pages().list_page("<ul></ul>", "", "http://site.test/b/").next_page, "");
}

TEST(ChannelPages, ChapterPageTrimsParagraphsAndDropsTheSitesLines) {
  const std::string page =
      "<h1> 第一章 开始</h1><div id=\"text\">"
      "<p>\u3000\u3000第一段。</p><p>请收藏本站：site.test</p><p> </p>"
      "<p>第二段，本站不是广告。</p><p>本章未完，点击下一页继续阅读</p></div>"
      "<a href=\"1_2.html\">下一页</a>";
  const auto chapter = pages().chapter_page(page, "", "http://site.test/b/1.html");
  EXPECT_EQ(chapter.title, " 第一章 开始");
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
    EXPECT_THROW(pages().chapter_page(page, "", "http://site.test/b/1.html"), SoftRefusal) << page;
  }
}

TEST(ChannelPages, PagesInGbkAreDecodedBeforeReading) {
  const std::string page = "<html><head><meta charset=\"gbk\"></head><body><h1>" +
                           bookspider::encode_from_utf8("第一章", "GBK") +
                           "</h1><div id=\"text\"><p>" +
                           bookspider::encode_from_utf8("你好，世界", "GBK") + "</p></div></body></html>";
  const auto chapter = pages().chapter_page(page, "text/html", "http://site.test/1.html");
  EXPECT_EQ(chapter.title, "第一章");
  EXPECT_EQ(chapter.paragraphs, std::vector<std::string>{"你好，世界"});
  // Invalid bytes are a chapter error, not a refusal: the page is not retried as one.
  const std::string broken = page.substr(0, page.size() - 30) + "\xFF\xFF</p></div>";
  try {
    pages().chapter_page(broken, "text/html", "http://site.test/1.html");
    ADD_FAILURE() << "invalid GBK was read";
  } catch (const SoftRefusal&) {
    ADD_FAILURE() << "invalid GBK taken for a refusal";
  } catch (const bookspider::Error& error) {
    EXPECT_NE(std::string(error.what()).find("http://site.test/1.html"), std::string::npos);
  }
}

TEST(ChannelPages, WhatEachExpressionFindsForTryingAChannel) {
  const std::string page = "<h1>第一章</h1><div id=\"text\"><p>一</p><p>二</p></div>";
  const auto found = pages().found_on("chapter", page, "", "http://site.test/1.html");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "[chapter] title");
  EXPECT_EQ(found[0].found, std::vector<std::string>{"第一章"});
  EXPECT_EQ(found[1].found, (std::vector<std::string>{"一", "二"}));
  EXPECT_TRUE(found[2].found.empty());
  EXPECT_THROW(pages().found_on("cover", page, "", "http://site.test/1.html"), bookspider::Error);
}

}  // namespace
