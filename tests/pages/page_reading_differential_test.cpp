// The chapter page text and the chapter list read by callbacks in one pass,
// against the tree and XPath readings they replaced: the same result, or the
// same error, for every page, however a chapter page's bytes were cut into
// pieces on the way.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "page_reading_reference.h"
#include "bookspider/pages/chapter_list_page.h"
#include "bookspider/pages/search_page.h"
#include "generated_pages.h"
#include "site_pages.h"

namespace {

using testsite::chapter_text_by_stream;
using testsite::chapter_text_by_tree;
using testsite::listed;
using testsite::outcome;

constexpr const char* url = "http://127.0.0.1:1/chapter/1.html";

// Compares both readings with the page whole, byte by byte, in odd pieces,
// and, for small pages, cut in two at every byte.
void expect_same_reading(const std::string& page, const std::string& label) {
  // The tree reading runs once on the whole page and sets the expected text. outcome() gives an
  // error back as text too, so a page that one reading refuses must be refused by the other with
  // the same message.
  const std::string want = outcome([&] { return chapter_text_by_tree(page, url); });
  // A size of 0 stands for all the bytes that are left, so {0} passes the page whole. Only the
  // first list spells out its type: the bare braces after it give the compiler nothing to deduce
  // from.
  for (const auto pieces : {std::initializer_list<std::size_t>{0}, {1}, {2, 3}, {7, 1, 4096}}) {
    const std::string got = outcome([&] { return chapter_text_by_stream(page, url, pieces); });
    // ASSERT_EQ leaves only this helper, not the test that called it, so a caller that wants to
    // stop at the first bad page has to ask HasFatalFailure().
    ASSERT_EQ(got, want) << label << " in pieces of " << *pieces.begin() << "…\n" << page;
  }
  // The loop below reads the page once for each byte, so its cost grows with the square of the
  // length. The deep nesting page, with 300 tags of 16 bytes, stops here after the four piece
  // lists.
  if (page.size() > 300) return;
  // Starting at 1 and stopping before the size keeps both pieces non-empty: a 5-byte page is cut
  // at 1, 2, 3 and 4, an empty one not at all. The cuts also fall inside tags, entities and
  // multi-byte characters.
  for (std::size_t cut = 1; cut < page.size(); ++cut) {
    const std::string got = outcome([&] { return chapter_text_by_stream(page, url, {cut, 0}); });
    ASSERT_EQ(got, want) << label << " cut at " << cut << "\n" << page;
  }
}

struct Page {
  const char* name;
  std::string html;
};

// Pages where libxml2's repairs or the tree's joining of text decide the result.
std::vector<Page> hand_made_pages() {
  // None of the 300 divs is closed, so the content div sits below html, body and 300 ads, as the
  // 303rd level.
  std::string nested = "<html><body><h1>第一章</h1>";
  for (int i = 0; i < 300; ++i) nested += "<div class=\"ad\">";
  nested += "<div id=\"content\">开头<br>中间<br>结尾</div>";
  // The NUL page is built with + from a std::string, since a literal converted whole would end at
  // its first NUL. The truncated page ends after two of the three bytes of 文, and the surrogate
  // page spells U+D800 as three bytes.
  return {
      {"site page", testsite::chapter_page("第一章 风起", {"　　第一段。", "第二段 &amp; 后记"})},
      {"content after the root closed",
       "<html><body><h1>T</h1></body></html>\n<div id=content>后来<br>又来</div>"},
      {"end tag before any element", "</b><h1>T</h1><div id=content>a</div>"},
      {"nested content divs", "<h1>T</h1><div id=content>a<div id=content>b</div>c</div>"},
      {"comment splits a paragraph", "<h1>T</h1><div id=content>前<!-- x -->后</div>"},
      {"comment splits the title", "<h1>前<!-- x -->后</h1>"},
      {"entity joins its text", "<h1>A &amp; B&nbsp;</h1><div id=content>x&lt;y&#12288;</div>"},
      {"script and style inside", "<h1><script>s</script>T</h1><div id=content><style>p{}</style>"
                                  "a<script>var s = '<br>';</script>b</div>"},
      {"title only inside a child", "<h1><span>T</span></h1><h1>second</h1>"},
      {"blank title text", "<h1> <b>x</b></h1>"},
      {"p closes in content", "<h1>T</h1><div id=content><p>one<p>two</div>"},
      {"h1 inside content", "<div id=content>a<h1>T</h1>b</div>"},
      {"content before title", "<div id=\"content\">正文</div><h1>标题</h1>"},
      {"duplicate id keeps the first", "<h1>T</h1><div id=x id=content>no</div>"
                                       "<div id=content id=x>yes</div>"},
      {"upper-case names", "<H1>T</H1><DIV ID=content>a</DIV>"},
      {"prefixed names", "<x:h1>T</x:h1><a:b:h1>U</a:b:h1><x:div id=content>a</x:div>"
                         "<h1:>V</h1:><:div id=content>b</:div><div x:id=content>c</div>"},
      {"strict doctype", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><body> <h1>T</h1>"},
      {"byte order mark", "\xEF\xBB\xBF<h1>T</h1>"},
      {"byte order mark only", "\xEF\xBB\xBF  "},
      {"byte order mark alone", "\xEF\xBB\xBF"},
      {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF<h1>T</h1>"},
      {"byte order mark and a letter", "\xEF\xBB\xBFx"},
      {"text only", "第一章"},
      {"blank", " \n\t "},
      {"empty", ""},
      {"deep nesting", nested},
      {"invalid byte in content", "<h1>T</h1><div id=content>正\xff文</div>"},
      {"truncated at the end", "<h1>T</h1><div id=content>正\xE6\x96"},
      {"surrogate", "<h1>T\xED\xA0\x80</h1>"},
      {"NUL in text", std::string("<h1>T") + '\0' + "U</h1><div id=content>a" + '\0' + "b</div>"},
  };
}

TEST(StreamedPageText, MatchesTheTreeOnHandMadePages) {
  for (const Page& page : hand_made_pages()) expect_same_reading(page.html, page.name);
}

// Random pages from pieces that stress the repairs. The outcomes must cover
// every kind, or the comparison would prove little.
TEST(StreamedPageText, MatchesTheTreeOnGeneratedPages) {
  std::map<std::string, int> kinds;
  // The seed is all the generator gets, so the seed in a failure's label is enough to ask for the
  // page again.
  for (std::uint32_t seed = 0; seed < 1500; ++seed) {
    const std::string page = testsite::generated_chapter_page(seed);
    expect_same_reading(page, "seed " + std::to_string(seed));
    // Stops at the first seed that differs; without this, one broken rule could print hundreds of
    // pages.
    if (testing::Test::HasFatalFailure()) return;
    const std::string result = outcome([&] { return chapter_text_by_tree(page, url); });
    // The error texts are looked for first, as an error would otherwise be counted as a title by
    // the branches further down.
    if (result.find("invalid UTF-8") != std::string::npos) {
      ++kinds["invalid UTF-8"];
    } else if (result.find("no root element") != std::string::npos) {
      ++kinds["no root"];
    } else if (result.find("no title") != std::string::npos) {
      ++kinds["no title"];
    } else if (result.find('\n') + 1 < result.size()) {
      // Text after the first newline means paragraphs: for "T\na" the newline is at 1 and 2 < 3
      // holds; for "T\n" 2 < 2 fails and the page counts as title only.
      ++kinds["title and paragraphs"];
    } else {
      ++kinds["title only"];
    }
  }
  for (const char* kind :
       {"invalid UTF-8", "no root", "no title", "title and paragraphs", "title only"}) {
    // operator[] makes a missing kind 0, so a kind that did not come up fails here under its name.
    // The names must match the keys counted above.
    EXPECT_GE(kinds[kind], 10) << kind;
  }
}

// ---- chapter lists ----

void expect_same_list(const std::string& page, const std::string& label) {
  const std::string root = "http://127.0.0.1:1/";
  const std::string want =
      outcome([&] { return listed(testsite::chapter_links_by_tree(page, root, "list")); });
  const std::string got =
      outcome([&] { return listed(bookspider::chapter_links(page, root, "list")); });
  ASSERT_EQ(got, want) << label << "\n" << page;
}

// Compares both readings of `count` generated pages and counts the callback
// reading's outcomes by kind: an error (by its first words), nothing found,
// or something found.
std::map<std::string, int> compare_generated(
    std::uint32_t count, std::string (*generate)(std::uint32_t),
    void (*expect_same)(const std::string&, const std::string&),
    const std::function<std::string(const std::string&)>& read) {
  std::map<std::string, int> kinds;
  for (std::uint32_t seed = 0; seed < count; ++seed) {
    const std::string page = generate(seed);
    expect_same(page, "seed " + std::to_string(seed));
    // The counts so far go back to the caller, which still checks them, so an early mismatch can
    // also bring failures about too few outcomes.
    if (testing::Test::HasFatalFailure()) return kinds;
    const std::string result = outcome([&] { return read(page); });
    // An error's kind is its first 30 characters, prefix included. A text like "error: list:
    // invalid UTF-8 at byte 12" is cut just before "byte", so such errors count as one kind
    // wherever the bad byte is.
    ++kinds[result.starts_with("error: ") ? result.substr(0, 30) : result.empty() ? "none" : "found"];
  }
  return kinds;
}

// Pages that all end alike would prove little.
void expect_varied_outcomes(std::map<std::string, int> kinds, int least_found) {
  // operator[] adds a missing key, which is why the map is taken by value.
  EXPECT_GE(kinds["found"], least_found);
  EXPECT_GE(kinds["none"], 10);
  // The two lines above have put "found" and "none" into the map, so four kinds mean at least two
  // different errors.
  EXPECT_GE(kinds.size(), 4u) << "too few kinds of outcome";
}

TEST(StreamedChapterList, MatchesTheTreeOnHandMadeAndGeneratedPages) {
  // In the row with more names than links, the first link has text but no href and the second has
  // text on both sides of a br, which makes three texts for one href. The next row turns this
  // round: one href and no text.
  for (const Page& page : std::vector<Page>{
           {"site list", testsite::chapter_list_page("书", {{"/1.html", "第一章"}, {" 2.html ", " 二 "}})},
           {"text split by a comment", "<dd><a href=a>前<!-- c -->后</a></dd>"},
           {"prefixed names", "<x:dd><y:a href=a>x</y:a></x:dd><dd:><a href=b>y</a></dd:>"},
           {"link not directly in dd", "<dd><b><a href=a>x</a></b></dd><dd><a href=b>y</a></dd>"},
           {"more names than links", "<dd><a>x</a><a href=b>y<br>z</a></dd>"},
           {"fewer names than links", "<dd><a href=a></a></dd>"},
           {"href without value", "<dd><a href>x</a></dd>"},
           {"after the root closed", "<dl><dd><a href=a>x</a></dd></dl></html><dd><a href=b>y</a>"},
           {"invalid UTF-8", "<dd><a href=a>\xff</a></dd>"},
           {"empty", ""},
       }) {
    expect_same_list(page.html, page.name);
  }
  expect_varied_outcomes(compare_generated(1500, testsite::generated_list_page, expect_same_list,
                                           [](const std::string& page) {
                                             return listed(bookspider::chapter_links(page, "/", "list"));
                                           }),
                         100);
}

// ---- search result pages ----

void expect_same_hits(const std::string& page, const std::string& label) {
  const std::string want =
      outcome([&] { return listed(testsite::search_hits_by_tree(page, "search")); });
  const std::string got = outcome([&] { return listed(bookspider::search_hits(page, "search")); });
  ASSERT_EQ(got, want) << label << "\n" << page;
}

TEST(StreamedSearchHits, MatchesTheTreeOnHandMadeAndGeneratedPages) {
  // Opens a row and fills its first cell; the pages that use it go on from the second cell, and
  // some leave the row open.
  const std::string row_start = "<tr><td class=\"even\"><a href=\"/b/\">书</a></td>";
  // Update times come from a row's fourth td. In the row with a th, the cells are 书, 章, 者 and 时,
  // and the th is not counted. With the nested table, the outer cells are 书, the table's cell, 者,
  // 时 and 五, so 时 is still the fourth, while the inner a is the first cell of its own row.
  for (const Page& page : std::vector<Page>{
           {"site page", testsite::search_page({{"青云剑歌", "/book/1/", "第十章", "作者甲", "12-31"},
                                                {"山海 青云录", "/book/2/", "第二章", "乙", "01-02"}})},
           {"fourth cell not in a row", "<table><td>1</td><td>2</td><td>3</td><td>4</td></table>"},
           {"fourth cell counts cells only",
            row_start + "<th>x</th><td class=odd><a>章</a></td><td class=even>者</td><td>时</td></tr>"},
           {"cells of a nested row count apart",
            row_start + "<td><table><tr><td>a</td></tr></table></td><td class=even>者</td>"
                        "<td>时</td><td>五</td></tr>"},
           {"text split by a comment", row_start + "<td class=odd><a>前<!-- c -->后</a></td>"
                                                   "<td class=even>作<!-- c -->者</td><td>1<!---->2</td>"},
           {"link not directly in the cell",
            "<tr><td class=even><b><a href=a>x</a></b></td><td class=odd><a>y</a></td></tr>"},
           {"cell of both classes keeps the first", "<tr><td class=even class=odd><a href=a>x</a></td>"},
           {"href without value", "<tr><td class=even><a href>x</a>y</td><td class=odd><a>z</a></td>"
                                  "<td>w</td></tr>"},
           {"prefixed names", "<x:tr><x:td class=even><y:a href=a>x</y:a>a</x:td><td class=odd>"
                              "<a>z</a></td><td>4</td></x:tr>"},
           {"fewer update times than links", row_start + "<td class=odd><a>y</a></td><td class=even>z</td>"},
           {"invalid UTF-8", "<td class=even><a href=a>\xff</a></td>"},
           {"empty", ""},
       }) {
    expect_same_hits(page.html, page.name);
  }
  expect_varied_outcomes(compare_generated(3000, testsite::generated_search_page, expect_same_hits,
                                           [](const std::string& page) {
                                             return listed(bookspider::search_hits(page, "search"));
                                           }),
                         50);
}

}  // namespace
