/*
 * Checks the rules for bytes and text that page reading rests on. Each UTF-8 case is fed to
 * Utf8Stream at every cut and then to check_utf8, and both must give the same verdict, with the
 * same message for a bad byte. A second table checks what printable_text replaces in text meant
 * for a terminal. The last tests cover the XPath document: values untrimmed and in document order,
 * declared charsets ignored, broken markup repaired, and an error for a page without a root.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bookspider/error.h"
#include "html_document.h"
#include "bookspider/pages/printable_text.h"
#include "bookspider/pages/utf8.h"
#include "bookspider/net/utf8_stream.h"

namespace bookspider {
namespace {

using testing::HasSubstr;
using testsite::HtmlDocument;
using testsite::parse_page;

struct Utf8Case {
  const char* name;
  std::string bytes;
  // Offset, from 0, of the first byte of the bad sequence, not of the byte that gives it away: E7
  // 41 AC breaks at 41 but is named as byte 0.
  long bad_byte;  // -1: valid
};

class StrictUtf8Test : public testing::TestWithParam<Utf8Case> {};

// The text checked as it arrives, cut anywhere: byte by byte, and in two at every byte.
std::string check_in_pieces(const std::string& bytes, std::size_t first_piece, bool bytewise) {
  try {
    Utf8Stream stream("http://127.0.0.1/1.html");
    std::string_view rest = bytes;
    stream.check(rest.substr(0, first_piece));
    // remove_prefix past the end is undefined, while substr shortens its count by itself, so only
    // this call needs the min.
    rest.remove_prefix(std::min(first_piece, rest.size()));
    while (!rest.empty()) {
      const std::size_t size = bytewise ? 1 : rest.size();
      stream.check(rest.substr(0, size));
      rest.remove_prefix(size);
    }
    // A text that ends inside a character, such as E7 AC, has no wrong byte in any piece; only the
    // end shows that it is cut short.
    stream.finish();
    return "valid";
  } catch (const Error& error) {
    return error.what();
  }
}

TEST_P(StrictUtf8Test, AcceptsWellFormedTextAndNamesTheFirstBadByte) {
  const Utf8Case& c = GetParam();
  const std::string expected =
      c.bad_byte < 0 ? "valid"
                     : "http://127.0.0.1/1.html: invalid UTF-8 at byte " + std::to_string(c.bad_byte);
  // Both ends are included: cut 0 gives an empty first piece, and the last cut gives the whole
  // text as the first piece with nothing after it.
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    EXPECT_EQ(check_in_pieces(c.bytes, cut, false), expected) << "cut at " << cut;
  }
  EXPECT_EQ(check_in_pieces(c.bytes, 0, true), expected) << "byte by byte";
  if (c.bad_byte < 0) {
    EXPECT_NO_THROW(check_utf8(c.bytes, "page"));
    return;
  }
  try {
    check_utf8(c.bytes, "http://127.0.0.1/1.html");
    FAIL() << "accepted " << c.name;
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), ("http://127.0.0.1/1.html: invalid UTF-8 at byte " +
                                std::to_string(c.bad_byte))
                                   .c_str());
  }
}

// The NUL case passes its length, 3, as the literal alone would end at the NUL. In
// long_ascii_then_bad, 21 letters and the three bytes of 第 come before FF, so the bad byte is 24.
// F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 would be the one after it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StrictUtf8Test,
    testing::Values(
        Utf8Case{"ascii_and_chinese", "ab 第一章", -1},
        Utf8Case{"four_byte", "x\xF0\x9F\x93\x96y", -1},
        Utf8Case{"highest_code_point", "\xF4\x8F\xBF\xBF", -1},
        Utf8Case{"nul_is_a_character", std::string("a\0b", 3), -1},
        Utf8Case{"lone_continuation", "ab\x80", 2},
        Utf8Case{"overlong_two_byte", "\xC0\x80", 0},
        Utf8Case{"overlong_three_byte", "a\xE0\x80\xAF", 1},
        Utf8Case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", 0},
        Utf8Case{"surrogate", "\xE7\xAC\xAC\xED\xA0\x80", 3},
        Utf8Case{"past_u10ffff", "\xF4\x90\x80\x80", 0},
        Utf8Case{"truncated_at_end", "\xE7\xAC", 0},
        Utf8Case{"ascii_inside_sequence", "\xE7\x41\xAC", 0},
        Utf8Case{"latin1_byte", "caf\xE9!", 3},
        Utf8Case{"gbk_bytes", "\xB5\xDA\xD2\xBB", 0},
        Utf8Case{"long_ascii_then_bad", std::string(21, 'a') + "\xE7\xAC\xAC\xFF", 24},
        Utf8Case{"bad_second_of_four", "ab\xF0\x9F\x93\x96\xF0\x9F\x41", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Site text printed on a terminal: whatever would move the cursor, retitle
// the window, recolour or reorder the text becomes U+FFFD; the rest stays.
TEST(PrintableTextTest, ReplacesControlsAndDirectionOverridesOnly) {
  // One mark is expected for each character replaced, or for each stray byte: CR LF gives two,
  // while C2 9B, one character in two bytes, gives one. The literal with 7F is split because a hex
  // escape takes in every hex digit that follows, and b is one.
  const std::string r = "\uFFFD";
  const struct {
    std::string text, printed;
  } cases[] = {
      {"第一章\t风起", "第一章\t风起"},                   // tab kept
      {"\x1B]0;标题\x07书", r + "]0;标题" + r + "书"},  // C0: ESC, BEL
      {"行\r\n行", "行" + r + r + "行"},                // C0: CR, LF
      {"a\x7F" "b", "a" + r + "b"},                      // DEL
      {"\u0080\u009B" "31m\u009F", r + r + "31m" + r},   // C1, CSI among them
      {"\u00A0\u00FF", "\u00A0\u00FF"},                  // just past C1
      {"\u2029\u202A\u202B\u202C\u202D\u202E\u202F", "\u2029" + r + r + r + r + r + "\u202F"},
      {"\u2065\u2066\u2067\u2068\u2069\u206A", "\u2065" + r + r + r + r + "\u206A"},
      {"\u200F\U0001F600", "\u200F\U0001F600"},          // marks and emoji stay
      {"名\xC2" "字\xFF", "名" + r + "字" + r},          // bytes that are no UTF-8
      {"\xC2\x9B", r},                                    // C1 as UTF-8
      {"\x9B", r},                                        // C1 as a bare byte
  };
  for (const auto& [text, printed] : cases) {
    EXPECT_EQ(printable_text(text), printed) << text;
  }
}

TEST(HtmlDocumentTest, QueriesGiveAttributeValuesAndTextNodesUntrimmedInDocumentOrder) {
  const HtmlDocument page(
      "<html><body><dd><a href=' /2.html '>  第二章 &amp; 后记&nbsp;</a></dd>"
      "<dd><a href='/1.html'>第一章</a></dd></body></html>",
      "page");
  EXPECT_EQ(page.query("//dd/a/@href"), (std::vector<std::string>{" /2.html ", "/1.html"}));
  EXPECT_EQ(page.query("//dd/a/text()"),
            (std::vector<std::string>{"  第二章 & 后记\u00A0", "第一章"}));
  EXPECT_TRUE(page.query("//table/tr").empty());
}

TEST(HtmlDocumentTest, DeclaredCharsetIsNotApplied) {
  // The bytes are UTF-8 while both meta tags say gbk; obeying either would garble the title.
  const HtmlDocument page(
      "<html><head><meta http-equiv='Content-Type' content='text/html; charset=gbk'>"
      "<meta charset='gbk'></head><body><h1>第一章 风起</h1></body></html>",
      "page");
  EXPECT_EQ(page.query("//h1/text()"), std::vector<std::string>{"第一章 风起"});
}

TEST(HtmlDocumentTest, LenientParserRepairsBrokenMarkup) {
  const HtmlDocument page("<td class=even><a href=x>书名</td><td class=odd>作者", "page");
  EXPECT_EQ(page.query(R"(//td[@class="even"]/a/text())"), std::vector<std::string>{"书名"});
  EXPECT_EQ(page.query(R"(//td[@class="odd"]/text())"), std::vector<std::string>{"作者"});
}

TEST(HtmlDocumentTest, BodyWithoutRootElementIsAnError) {
  for (const char* body : {"", " \n\t "}) {
    try {
      const HtmlDocument page(body, "http://127.0.0.1/book/");
      FAIL() << "parsed '" << body << "'";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr("http://127.0.0.1/book/"));
      EXPECT_THAT(error.what(), HasSubstr("no root element"));
    }
  }
}

TEST(PageTextRuleTest, InvalidUtf8FailsBeforeParsing) {
  // B5 can only continue a character, never start one, so the page has no valid reading as UTF-8.
  EXPECT_THROW(parse_page("<html><body><h1>\xB5\xDA</h1></body></html>", "page"), Error);
  EXPECT_EQ(parse_page("<h1>第一章</h1>", "page").query("//h1/text()"),
            std::vector<std::string>{"第一章"});
}

}  // namespace
}  // namespace bookspider
