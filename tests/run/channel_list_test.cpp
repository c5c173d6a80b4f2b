// Chapter lists as sites lay them out: newest first, with a block of the
// latest chapters the list expression takes in as well, and chapter titles
// carrying the page markers of split chapters. Each is downloaded from a
// small loopback site and compared with the book it should give.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/channel_check.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "fixed_pages_site.h"
#include "plain_channel.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;

const std::string list_channel = testsite::plain_channel("列表站");

// `list_channel` with `lines` added at the end of its [list] or [chapter] table.
std::string channel_with(std::string_view table, std::string_view lines) {
  std::string text(list_channel);
  const std::size_t at = text.find(std::string("[") + std::string(table) + "]\n");
  const std::size_t end = text.find("\n\n", at);
  text.insert(end == std::string::npos ? text.size() : end + 1, std::string(lines) + "\n");
  return text;
}

bookspider::Channel channel_at(const std::string& text, const std::string& root) {
  bookspider::Channel channel = bookspider::read_channel(text, "列表站.toml");
  channel.root = root;
  return channel;
}

std::string chapter_title(int n) { return "第" + std::to_string(n) + "章 江湖"; }
std::vector<std::string> paragraphs_of(int n) {
  return {"第" + std::to_string(n) + "章的第一段。", "第二段，" + std::to_string(n * 7) + "。"};
}

// A chapter page titled `title` on the page.
std::string chapter_page(const std::string& title, int n) {
  std::string page = "<html><body><h1>" + title + "</h1><div id=\"text\">";
  for (const std::string& line : paragraphs_of(n)) page += "<p>" + line + "</p>";
  return page + "</div></body></html>";
}

// The list page: <ul>s of links to chapters by number, in the order given.
std::string list_page(const std::vector<std::vector<int>>& blocks) {
  std::string page = "<html><body><h1>书</h1>";
  for (const auto& block : blocks) {
    page += "<ul>";
    for (int n : block) {
      page += "<li><a href=\"/c/" + std::to_string(n) + ".html\">" + chapter_title(n) + "</a></li>";
    }
    page += "</ul>";
  }
  return page + "</body></html>";
}

// Chapters 1..count on their pages, the list laid out as `blocks`.
std::map<std::string, std::string> site_pages(int count, const std::vector<std::vector<int>>& blocks) {
  std::map<std::string, std::string> pages{{"/book/", list_page(blocks)}};
  for (int n = 1; n <= count; ++n) {
    pages["/c/" + std::to_string(n) + ".html"] = chapter_page(chapter_title(n), n);
  }
  return pages;
}

std::string book_of(int count) {
  std::vector<SiteChapter> chapters;
  for (int n = 1; n <= count; ++n) chapters.push_back({chapter_title(n), paragraphs_of(n)});
  return book_text(chapters);
}

std::vector<int> numbers(int from, int to) {
  std::vector<int> list;
  for (int n = from; from <= to ? n <= to : n >= to; from <= to ? ++n : --n) list.push_back(n);
  return list;
}

// A list's layout, the [list] lines its channel needs, and so the book it
// gives: every chapter once, in reading order.
struct LayoutRow {
  const char* name;
  std::vector<std::vector<int>> blocks;
  const char* list_lines;
};
void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }

class ListLayout : public InTempWorkDir, public testing::WithParamInterface<LayoutRow> {};

TEST_P(ListLayout, GivesEachChapterOnceInReadingOrder) {
  constexpr int count = 8;
  testsite::FixedPagesSite site(site_pages(count, GetParam().blocks));
  bookspider::BiQuGe spider(channel_at(channel_with("list", GetParam().list_lines), site.root()),
                            quick_limits());
  const CapturedRun run = run_start(spider, "书", site.root() + "book/");

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.chapter_count, static_cast<std::size_t>(count));
  EXPECT_EQ(read_file(work() / utf8_path("书") / utf8_path("书.txt")), book_of(count));
  for (int n = 1; n <= count; ++n) {
    EXPECT_EQ(site.requests("/c/" + std::to_string(n) + ".html"), 1) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ListLayout,
    testing::Values(
        LayoutRow{"NewestFirst", {numbers(8, 1)}, "reverse = true"},
        // The latest chapters above the full list, newest first as sites show them.
        LayoutRow{"LatestBlockAboveTheList", {numbers(8, 6), numbers(1, 8)}, ""},
        LayoutRow{"LatestBlockInReadingOrderAboveTheList", {numbers(6, 8), numbers(1, 8)}, ""},
        // Newest first and the latest chapters above it.
        LayoutRow{"LatestBlockAboveANewestFirstList", {numbers(8, 6), numbers(8, 1)},
                  "reverse = true"},
        LayoutRow{"ReverseSetFalse", {numbers(1, 8)}, "reverse = false"}),
    [](const auto& info) { return std::string(info.param.name); });

// check-channel says when the numbers go down and `reverse` is not set.
struct CheckRow {
  const char* name;
  std::vector<std::vector<int>> blocks;
  const char* list_lines;
  bool told;
};
void PrintTo(const CheckRow& row, std::ostream* out) { *out << row.name; }

class CheckedListOrder : public testing::TestWithParam<CheckRow> {};

TEST_P(CheckedListOrder, SaysWhenTheNumbersGoDown) {
  auto pages = site_pages(8, GetParam().blocks);
  pages["/s"] = "<html><body><div class=\"hit\"><a href=\"/book/\">书</a></div></body></html>";
  testsite::FixedPagesSite site(pages);
  std::ostringstream out;
  const bool whole = bookspider::check_channel(
      channel_at(channel_with("list", GetParam().list_lines), site.root()), "书", out,
      quick_limits());
  EXPECT_TRUE(whole) << out.str();
  const bool told = out.str().find("reverse = true") != std::string::npos;
  EXPECT_EQ(told, GetParam().told) << out.str();
  // The first chapter tried is the list's first in reading order as the channel has it.
  const std::string first = chapter_title(GetParam().told ? 8 : 1);
  EXPECT_NE(out.str().find("first chapter: " + first), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CheckedListOrder,
    testing::Values(CheckRow{"NewestFirstWithoutReverse", {numbers(8, 1)}, "", true},
                    CheckRow{"NewestFirstWithReverse", {numbers(8, 1)}, "reverse = true", false},
                    CheckRow{"OldestFirst", {numbers(1, 8)}, "", false},
                    CheckRow{"LatestBlockAboveTheList", {numbers(8, 5), numbers(1, 8)}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The title as a chapter's page shows it, the [chapter] lines of the
// channel, and the title written.
struct TitleRow {
  const char* name;
  const char* on_page;
  const char* chapter_lines;
  const char* written;
};
void PrintTo(const TitleRow& row, std::ostream* out) { *out << row.name; }

class ChapterTitle : public InTempWorkDir, public testing::WithParamInterface<TitleRow> {};

TEST_P(ChapterTitle, IsWrittenWithoutWhatTheChannelTakesOut) {
  auto pages = site_pages(2, {numbers(1, 2)});
  pages["/c/1.html"] = chapter_page(GetParam().on_page, 1);
  testsite::FixedPagesSite site(pages);
  bookspider::BiQuGe spider(
      channel_at(channel_with("chapter", GetParam().chapter_lines), site.root()), quick_limits());
  const CapturedRun run = run_start(spider, "书", site.root() + "book/");

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(read_file(work() / utf8_path("书") / utf8_path("书.txt")),
            book_text({{GetParam().written, paragraphs_of(1)}, {chapter_title(2), paragraphs_of(2)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, ChapterTitle,
    testing::Values(
        // The common page markers go by default.
        TitleRow{"FullWidthPageOfPages", "第1章 开端（1/2）", "", "第1章 开端"},
        TitleRow{"PageOfPagesInBrackets", "第1章 开端 (第1/3页)", "", "第1章 开端"},
        TitleRow{"UnderscoreNumber", "第1章 开端_2", "", "第1章 开端"},
        // A fraction inside the title, or a bracket without one, stays.
        TitleRow{"FractionInsideTheTitle", "第1章 1/2的把握", "", "第1章 1/2的把握"},
        TitleRow{"BracketedNumber", "第1章 开端(1)", "", "第1章 开端(1)"},
        // A channel's own pattern in place of the markers; empty takes nothing out.
        TitleRow{"ChannelsPattern", "正文 第1章 开端（1/2）", "title_drop = '^正文\\s*'",
                 "第1章 开端（1/2）"},
        TitleRow{"EmptyPattern", "第1章 开端_2", "title_drop = ''", "第1章 开端_2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
