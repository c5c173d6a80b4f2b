/*
 * Runs BiQuGe's search against a test site that records requests and answers with a page the test
 * sets. A test calls answer_with first, then search_book, which posts the title and reads the
 * answer into BookRecords. Names, chapters, authors and update times are joined by their position
 * on the page, and the book links set the number of hits. The parameterized tests bend single
 * cells of the result table to show where this shifts values, ignores extras or fails as a whole.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bookspider/run/biquge.h"
#include "recording_site.h"
#include "site_pages.h"

namespace bookspider {
namespace {

using testing::HasSubstr;

constexpr const char* accept_value =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
    "application/signed-exchange;v=b3;q=0.9";
constexpr const char* user_agent_value =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/81.0.4044.129 Safari/537.36 Edg/81.0.416.68";

// One result row as the site writes it; cells given raw so a test can bend them.
std::string row(const std::string& name_cell, const std::string& latest_cell,
                const std::string& author_cell, const std::string& update_cell) {
  return "<tr>" + name_cell + latest_cell + author_cell + update_cell + "</tr>\n";
}

std::string result_table(const std::string& rows) {
  // The heading row uses th, not td, so it adds nothing to the cells the search reads.
  return "<html><body><table class=\"grid\"><tr><th>文章名称</th><th>最新章节</th><th>作者</th>"
         "<th>更新</th></tr>\n" +
         rows + "</table></body></html>";
}

class SearchTest : public testing::Test {
 protected:
  // site has to stay declared before biquge: members are built in this order, and biquge's
  // initializer asks site for its address.
  RecordingSite site;
  BiQuGe biquge{site.base_url()};
};

TEST_F(SearchTest, PostsTheTitleAsAnUrlencodedFormWithTheBrowserHeaders) {
  biquge.search_book(" 斗破 苍穹");
  const auto received = site.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& request = received[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/modules/article/waps.php");
  // Every space becomes +, the leading one included, so the title is not trimmed; each other
  // character is sent as its UTF-8 bytes, 斗 as E6 96 97.
  EXPECT_EQ(request.body, "searchkey=+%E6%96%97%E7%A0%B4+%E8%8B%8D%E7%A9%B9");
  // The value is looked up without assuming it is there: a missing header fails the count and
  // yields an empty text instead of dereferencing end().
  const auto header = [&](const char* name) {
    EXPECT_EQ(request.headers.count(name), 1u) << name;
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string() : found->second;
  };
  EXPECT_EQ(header("Accept"), accept_value);
  EXPECT_EQ(header("User-Agent"), user_agent_value);
  EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(SearchTest, HitsArePairedByPositionInPageOrderWithValuesUntrimmed) {
  site.answer_with(testsite::search_page({
      {"牧神记", "http://127.0.0.1/book/1/", "第一千章 终局", " 宅猪 ", "20-03-08"},
      {" 斗破苍穹", "http://127.0.0.1/book/2/", "第五章", "天蚕土豆", " 19-12-31 "},
  }));
  const auto hits = biquge.search_book("书");
  EXPECT_EQ(hits, (std::vector<BookRecord>{
                      {"牧神记", "第一千章 终局", " 宅猪 ", "20-03-08", "http://127.0.0.1/book/1/"},
                      {" 斗破苍穹", "第五章", "天蚕土豆", " 19-12-31 ", "http://127.0.0.1/book/2/"},
                  }));
}

TEST_F(SearchTest, StatusCodeIsNotExamined) {
  // No cell of this page matches, so the result is empty rather than an error; the 500 page below
  // still gives its hit, as the body alone decides.
  site.answer_with("<html><body><h1>404 Not Found</h1></body></html>", 404);
  EXPECT_TRUE(biquge.search_book("无此书").empty());
  site.answer_with(testsite::search_page({{"书", "http://127.0.0.1/b/", "章", "人", "日"}}), 500);
  EXPECT_EQ(biquge.search_book("书").size(), 1u);
}

struct ShapeCase {
  const char* name;
  std::string rows;
  std::vector<BookRecord> hits;
};

// SearchTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ResultShapeTest : public SearchTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(ResultShapeTest, LinksDecideTheNumberOfHits) {
  site.answer_with(result_table(GetParam().rows));
  EXPECT_EQ(biquge.search_book("书"), GetParam().hits);
}

// In the first case no cell of exactly the class even holds a link, so the chapter link alone
// yields nothing. In the second, one link stands against two rows, and the first author and time
// are used. In the shift case the author texts are 人 and 二, as the text in b is not the cell's
// own; the empty cell of 甲 adds none, so 甲 gets 人 and 乙 gets 二.
INSTANTIATE_TEST_SUITE_P(
    Pages, ResultShapeTest,
    testing::Values(
        ShapeCase{"class_holding_another_name_is_not_matched",
                  row(R"(<td class="even other"><a href="u1">甲</a></td>)",
                      R"(<td class="odd"><a href="c">章</a></td>)", R"(<td class="even">人</td>)",
                      R"(<td class="odd">日</td>)"),
                  {}},
        ShapeCase{"extra_authors_and_update_times_are_ignored",
                  row(R"(<td class="even"><a href="u1">甲</a></td>)",
                      R"(<td class="odd"><a href="c1">章一</a></td>)",
                      R"(<td class="even">人一</td>)", R"(<td class="odd">日一</td>)") +
                      row(R"(<td class="even">无链接</td>)", R"(<td class="odd">-</td>)",
                          R"(<td class="even">人二</td>)", R"(<td class="odd">日二</td>)"),
                  {{"甲", "章一", "人一", "日一", "u1"}}},
        // One author cell without text and one with two text nodes: the counts
        // still agree, so authors shift by position without an error.
        ShapeCase{"authors_shift_by_position",
                  row(R"(<td class="even"><a href="u1">甲</a></td>)",
                      R"(<td class="odd"><a href="c1">章一</a></td>)", R"(<td class="even"></td>)",
                      R"(<td class="odd">日一</td>)") +
                      row(R"(<td class="even"><a href="u2">乙</a></td>)",
                          R"(<td class="odd"><a href="c2">章二</a></td>)",
                          R"(<td class="even">人<b>·</b>二</td>)", R"(<td class="odd">日二</td>)"),
                  {{"甲", "章一", "人", "日一", "u1"}, {"乙", "章二", "二", "日二", "u2"}}},
        ShapeCase{"no_result_cells", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::string page;
  const char* message;
};

class SearchFailureTest : public SearchTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(SearchFailureTest, FailsWholeWithAMessageNamingTheCause) {
  site.answer_with(GetParam().page);
  try {
    const auto hits = biquge.search_book("书");
    FAIL() << "returned " << hits.size() << " hits";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("modules/article/waps.php"));
    EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
  }
}

// The first page has two links but only three cells in its second row, hence one update time for
// two books. In the second, the html and body tags take up bytes 0 to 11, which puts the first bad
// byte at offset 12.
INSTANTIATE_TEST_SUITE_P(
    Pages, SearchFailureTest,
    testing::Values(
        FailureCase{"fewer_update_times",
                    result_table(row(R"(<td class="even"><a href="u1">甲</a></td>)",
                                     R"(<td class="odd"><a href="c1">章一</a></td>)",
                                     R"(<td class="even">人一</td>)", R"(<td class="odd">日一</td>)") +
                                 row(R"(<td class="even"><a href="u2">乙</a></td>)",
                                     R"(<td class="odd"><a href="c2">章二</a></td>)",
                                     R"(<td class="even">人二</td>)", "")),
                    "only 1 update times"},
        FailureCase{"invalid_utf8", "<html><body>\xCA\xE9</body></html>", "invalid UTF-8 at byte 12"},
        FailureCase{"empty_body", "", "no root element"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bookspider
