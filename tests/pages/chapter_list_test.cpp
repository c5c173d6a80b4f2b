/*
 * Fetches chapter lists from a local recording site and checks both the request that arrives and
 * the links read from the answer. A test sets the answer first, then calls get_chapter_list, then
 * looks at the recorded request, the returned links or the error. gtest builds a new fixture for
 * each test, so no answer or recorded request carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bookspider/run/biquge.h"
#include "recording_site.h"
#include "site_pages.h"

namespace bookspider {
namespace {

using testing::HasSubstr;

class ChapterListTest : public testing::Test {
 protected:
  RecordingSite site;
  // Must stay below site: members are initialised in order of declaration, and this one needs the
  // address of a site that already exists.
  BiQuGe biquge{site.base_url()};
};

TEST_F(ChapterListTest, GetsTheBookAddressUnchangedWithTheBrowserHeadersOnly) {
  biquge.get_chapter_list(site.base_url() + "book/12/?a=1");
  const auto received = site.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/book/12/");
  EXPECT_EQ(received[0].headers.count("Accept"), 1u);
  EXPECT_EQ(received[0].headers.count("User-Agent"), 1u);
  EXPECT_EQ(received[0].headers.count("Content-Type"), 0u);
}

// The root ends in a slash and is simply put before the href, so /book/1/2.html gives a double
// slash. Spaces and the repeated link stay as well.
TEST_F(ChapterListTest, AddressesAreRootPlusHrefAsWrittenInPageOrder) {
  site.answer_with(testsite::chapter_list_page(
      "牧神记", {{"/book/1/2.html", "第二章"}, {" 1.html ", " 第一章"}, {"/book/1/2.html", "第二章"}}));
  const std::string root = site.base_url();
  EXPECT_EQ(biquge.get_chapter_list(root + "book/1/"),
            (std::vector<ChapterLink>{{root + "/book/1/2.html", "第二章"},
                                      {root + " 1.html ", " 第一章"},
                                      {root + "/book/1/2.html", "第二章"}}));
}

// The 404 status alone is not an error here.
TEST_F(ChapterListTest, PageWithoutChapterLinksGivesAnEmptyList) {
  site.answer_with("<html><body><h1>404</h1><dl><dd>无链接</dd></dl></body></html>", 404);
  EXPECT_TRUE(biquge.get_chapter_list(site.base_url() + "book/1/").empty());
}

// Ad-laden pages open a div before each entry and never close it. The parser
// must read past the nesting where libxml2 stops by default (256).
TEST_F(ChapterListTest, SloppyNestingDoesNotCutTheList) {
  std::string page = "<html><body><dl>";
  for (int i = 0; i < 600; ++i) {
    page += "<div class=\"ad\"><dd><a href=\"c/" + std::to_string(i) + ".html\">第" +
            std::to_string(i + 1) + "章</a></dd>";
  }
  site.answer_with(page + "</dl></body></html>");
  const auto chapters = biquge.get_chapter_list(site.base_url() + "book/1/");
  ASSERT_EQ(chapters.size(), 600u);
  EXPECT_EQ(chapters.back().chapter_url, site.base_url() + "c/599.html");
  EXPECT_EQ(chapters.back().chapter_name, "第600章");
}

// Names are matched to links, so one missing name must fail the whole list.
TEST_F(ChapterListTest, AnchorWithoutTextFailsTheList) {
  site.answer_with(
      "<html><body><dl><dd><a href='1.html'>第一章</a></dd><dd><a href='2.html'><img></a></dd>"
      "</dl></body></html>");
  const std::string address = site.base_url() + "book/1/";
  try {
    biquge.get_chapter_list(address);
    FAIL() << "an anchor without text was accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr(address));
    EXPECT_THAT(error.what(), HasSubstr("2 links but only 1 chapter names"));
  }
}

// B5 is a continuation byte in UTF-8 and cannot start a character.
TEST_F(ChapterListTest, InvalidUtf8FailsTheList) {
  site.answer_with("<dl><dd><a href='1.html'>\xB5\xDA\xD2\xBB</a></dd></dl>");
  EXPECT_THROW(biquge.get_chapter_list(site.base_url() + "book/1/"), Error);
}

}  // namespace
}  // namespace bookspider
