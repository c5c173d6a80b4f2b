// A chapter page becomes its cache file: the file name, the exact layout,
// the white space trimmed from paragraphs, and the pages that are refused.
#include "bookspider/pages/chapter_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bookspider/error.h"
#include "bookspider/pages/text.h"
#include "site_pages.h"

namespace {

using bookspider::chapter_file_name;
using bookspider::chapter_file_text;
using bookspider::chapter_number_of;

// The size of the value picks the branch: one byte below 0x80, two below 0x800, three below
// 0x10000, otherwise four. Each byte after the first carries six bits. For 0x3000 the lead byte is
// 0xE0 | 3 and both six-bit groups are 0, which gives E3 80 80. Nothing checks the value, so
// callers must pass a real code point, not a surrogate.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Both arguments go into the markup as they are, without escaping, so a row can pass entities,
// tags or broken bytes and have them reach the parser unchanged.
std::string page(std::string_view title_html, std::string_view content_html) {
  return "<html><head><meta charset=\"utf-8\"></head><body><div class=\"bookname\"><h1>" +
         std::string(title_html) + "</h1></div><div id=\"content\">" + std::string(content_html) +
         "</div></body></html>";
}

constexpr const char* url = "http://127.0.0.1:1/chapter/1.html";

// ---- file names ----

struct NameRow {
  int number;
  const char* file_name;
};

// gtest finds this by argument lookup when it prints a parameter; without it the row would show up
// as raw bytes, pointer included.
void PrintTo(const NameRow& row, std::ostream* out) { *out << row.number; }

class ChapterFileName : public testing::TestWithParam<NameRow> {};

// Each row is checked in both directions, so writing and reading a name cannot drift apart. Four
// digits is a minimum width: 42 becomes 0042.txt and reads back as 42, while 12345 keeps all five
// digits.
TEST_P(ChapterFileName, PadsToFourDigitsAndNeverCuts) {
  EXPECT_EQ(chapter_file_name(GetParam().number), GetParam().file_name);
  EXPECT_EQ(chapter_number_of(GetParam().file_name), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ChapterFileName,
                         testing::Values(NameRow{0, "0000.txt"}, NameRow{7, "0007.txt"},
                                         NameRow{42, "0042.txt"}, NameRow{9999, "9999.txt"},
                                         NameRow{10000, "10000.txt"}, NameRow{12345, "12345.txt"},
                                         NameRow{123456, "123456.txt"}));

// These are near misses: other extensions, a missing number, signs, a stray letter or space, a
// missing extension. The last one is all digits but above 2147483647, the most a 32-bit int holds,
// so it must be refused and not wrapped.
TEST(ChapterNumberOf, RefusesNamesThatAreNotAChapterFile) {
  for (const char* name : {"x.part", "0001.txt.part", "notes.txt", ".txt", "-1.txt", "+1.txt",
                           "12a.txt", " 12.txt", "0001.txt~", "0001", "99999999999999.txt"}) {
    // The result is an optional, which keeps a refused name apart from chapter 0, a valid number
    // that 0000.txt gives.
    EXPECT_EQ(chapter_number_of(name), std::nullopt) << name;
  }
}

// ---- layout ----

struct LayoutRow {
  const char* name;
  std::string page;
  // The whole expected file, compared byte for byte, so a missing or extra line break fails the
  // row.
  std::string text;
};

void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }

class ChapterFileLayout : public testing::TestWithParam<LayoutRow> {};

TEST_P(ChapterFileLayout, IsTitleEmptyLineThenParagraphsWithNoBreakAfterTheLast) {
  EXPECT_EQ(chapter_file_text(GetParam().page, url), GetParam().text);
}

// Two breaks follow the title only when a paragraph is left; otherwise there is one. In
// OnlyDirectTextOfContentDiv the text inside the p and the inner div is left out, but 丁, which
// stands after the p, is direct text again and is kept. In EntitiesDecodedOnce, &amp;amp; must
// come out as &amp; and not as a bare ampersand, which a second decoding would give.
INSTANTIATE_TEST_SUITE_P(
    Pages, ChapterFileLayout,
    testing::Values(
        LayoutRow{"SitePage", testsite::chapter_page("第一章 开端", {"天色已晚。", "他走了。"}),
                  "第一章 开端\n\n天色已晚。\n他走了。"},
        LayoutRow{"TitleKeptUntrimmed", page("  第一章 开端 ", "正文"), "  第一章 开端 \n\n正文"},
        LayoutRow{"TitleKeepsIdeographicIndent", page("　　第二章", "正文"), "　　第二章\n\n正文"},
        LayoutRow{"NoContentDivIsTitleAndOneBreak",
                  "<html><body><h1>第三章</h1><p>别处的文字</p></body></html>", "第三章\n"},
        LayoutRow{"OnlyBlankParagraphsIsTitleAndOneBreak",
                  page("第四章", "&nbsp;&nbsp;<br />\n<br />　　<br/>\r\n"), "第四章\n"},
        LayoutRow{"FirstH1IsTheTitle",
                  "<html><body><h1>甲</h1><h1>乙</h1>"
                  "<div id=\"content\">正文</div></body></html>",
                  "甲\n\n正文"},
        LayoutRow{"OnlyDirectTextOfContentDiv", page("T", "甲<br/>乙<p>丙</p>丁<div>戊</div>"),
                  "T\n\n甲\n乙\n丁"},
        LayoutRow{"DeclaredCharsetIgnored",
                  "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                  "charset=gbk\"><meta charset=\"gbk\"></head><body><h1>第五章</h1>"
                  "<div id=\"content\">正文</div></body></html>",
                  "第五章\n\n正文"},
        LayoutRow{"EntitiesDecodedOnce", page("A &amp; B", "x &lt;y&gt; &amp;amp; z"),
                  "A & B\n\nx <y> &amp; z"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- white space trimmed from paragraphs, through a page ----

struct TrimRow {
  const char* name;
  std::string paragraph;  // as it stands in div#content
  std::string kept;       // empty: the paragraph is dropped
};

void PrintTo(const TrimRow& row, std::ostream* out) { *out << row.name; }

class ParagraphTrim : public testing::TestWithParam<TrimRow> {};

// The br ends the paragraph. A dropped paragraph must leave no trace: the file is then "T\n",
// whereas an empty paragraph that was kept would give "T\n\n".
TEST_P(ParagraphTrim, TrimsTheListedWhiteSpaceOnly) {
  const std::string text = chapter_file_text(page("T", GetParam().paragraph + "<br />"), url);
  EXPECT_EQ(text, GetParam().kept.empty() ? "T\n" : "T\n\n" + GetParam().kept);
}

// utf8() spells out characters that are invisible or easily confused in an editor. The zero width
// space and the byte order mark look blank but count as text, so they stay at both ends.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, ParagraphTrim,
    testing::Values(
        TrimRow{"IdeographicSpace", "　　正文　", "正文"},
        TrimRow{"NoBreakSpaceEntity", "&nbsp;&nbsp;&nbsp;&nbsp;正文&nbsp;", "正文"},
        TrimRow{"NoBreakSpaceRaw", utf8(0xA0) + "正文" + utf8(0xA0), "正文"},
        TrimRow{"NextLine", utf8(0x85) + "正文" + utf8(0x85), "正文"},
        TrimRow{"LineBreaksAndTabs", "\r\n\t 正文 \n\r", "正文"},
        TrimRow{"LineAndParagraphSeparators", utf8(0x2028) + "正文" + utf8(0x2029), "正文"},
        TrimRow{"OtherSpaces", utf8(0x1680) + utf8(0x2003) + "正文" + utf8(0x202F) + utf8(0x205F),
                "正文"},
        TrimRow{"InnerSpacesKept", "　正 文　内  容 ", "正 文　内  容"},
        TrimRow{"ZeroWidthSpaceKept", utf8(0x200B) + "正文" + utf8(0x200B),
                utf8(0x200B) + "正文" + utf8(0x200B)},
        TrimRow{"ByteOrderMarkKept", utf8(0xFEFF) + "正文" + utf8(0xFEFF),
                utf8(0xFEFF) + "正文" + utf8(0xFEFF)},
        TrimRow{"OnlyIdeographicSpacesDropped", "　　　", ""},
        TrimRow{"OnlyNoBreakSpacesDropped", "&nbsp;&nbsp;" + utf8(0xA0), ""},
        TrimRow{"OnlyLineBreaksDropped", "\r\n\n\r", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the whole white-space set and its neighbours ----

struct SpaceRow {
  char32_t code_point;
  bool trimmed;
};

// The value is printed in decimal, while the test name has it in hexadecimal: 0x3000 prints as
// 12288 in the test U3000.
void PrintTo(const SpaceRow& row, std::ostream* out) {
  *out << static_cast<unsigned>(row.code_point);
}

class ParagraphSpaceSet : public testing::TestWithParam<SpaceRow> {};

// Two copies in front show that trimming repeats, one behind shows that it works at the end, and
// the one between the two 字 must survive. A character outside the set has to leave the string
// untouched.
TEST_P(ParagraphSpaceSet, TrimsExactlyTheSet) {
  const std::string c = utf8(GetParam().code_point);
  const std::string inner = "字" + c + "字";
  EXPECT_EQ(bookspider::is_paragraph_space(GetParam().code_point), GetParam().trimmed);
  EXPECT_EQ(bookspider::trim_paragraph(c + c + inner + c),
            GetParam().trimmed ? inner : c + c + inner + c);
}

// Lists the full set as 29 code points and 24 that lie outside it. Add each code point only once:
// it becomes the test name, and gtest does not accept duplicate names in a suite.
std::vector<SpaceRow> space_rows() {
  std::vector<SpaceRow> rows;
  for (char32_t c = 0x09; c <= 0x0D; ++c) rows.push_back({c, true});
  for (char32_t c = 0x1C; c <= 0x20; ++c) rows.push_back({c, true});
  for (char32_t c = 0x2000; c <= 0x200A; ++c) rows.push_back({c, true});
  for (char32_t c : {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    rows.push_back({c, true});
  }
  // Neighbours of every range, and look-alikes that are not white space.
  for (char32_t c : {0x08,   0x0E,   0x1B,   0x21,   0x84,   0x86,   0x9F,   0xA1,
                     0x167F, 0x1681, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A, 0x202E,
                     0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFF00, 0x10000 + 0x3000}) {
    // 0x10000 + 0x3000 has the same low 16 bits as the ideographic space, so a check that cut the
    // value to 16 bits would trim it and fail here.
    rows.push_back({c, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(CodePoints, ParagraphSpaceSet, testing::ValuesIn(space_rows()),
                         [](const auto& info) {
                           // Names may hold only letters, digits and underscores. U, up to eight
                           // hexadecimal digits and the closing zero take ten bytes, so 16 are
                           // enough.
                           char name[16];
                           std::snprintf(name, sizeof name, "U%04X",
                                         static_cast<unsigned>(info.param.code_point));
                           return std::string(name);
                         });

// Bytes that are not well-formed UTF-8 never reach the trim from a page, but
// the trim must still not take them, or part of them, for space: each such
// byte is a character of its own that is not space.
TEST(ParagraphTrimOfBrokenBytes, TakesOnlyWholeSpacesAtEitherEnd) {
  // Trimming from the end must find where a character starts before judging it. In x 80 C2 A0 the
  // last two bytes form a no-break space and go, then the lone 80 stays. In the row of four 80
  // bytes and A0 there is no lead byte at all, so A0 must not be taken for U+00A0, which is C2 A0
  // in UTF-8.
  const struct {
    std::string paragraph, kept;
  } rows[] = {
      {"\x80 ", "\x80"},
      {" \xE3\x80", "\xE3\x80"},                   // an ideographic space cut short
      {"a\xE3\x80\x80", "a"},                        // a whole one
      {"x\x80\xC2\xA0", "x\x80"},                   // no-break space after a stray byte
      {"\xE3\x80\x80\x80", "\x80"},                 // a stray byte after a whole space
      {"\xF0\x90\x80\x80 ", "\xF0\x90\x80\x80"},  // four bytes, not space
      {"\x80\x80\x80\x80\xA0", "\x80\x80\x80\x80\xA0"},
      {"\xC2", "\xC2"},
      {"\xC2\xA0\xC2\xA0", ""},
  };
  for (const auto& row : rows) {
    // PrintToString escapes the broken bytes, which keeps the failure message readable.
    EXPECT_EQ(bookspider::trim_paragraph(row.paragraph), row.kept) << testing::PrintToString(row.paragraph);
  }
}

// ---- deeply nested pages ----

// `depth` unclosed divs around the chapter, as on pages full of ad frames.
std::string nested_page(int depth) {
  std::string text = "<html><body><h1>第一章</h1>";
  for (int i = 0; i < depth; ++i) text += "<div class=\"ad\">";
  text += "<div id=\"content\">开头<br>中间<br>结尾</div>";
  // The closing tags come after the chapter, so div#content sits `depth` levels below the body.
  for (int i = 0; i < depth; ++i) text += "</div>";
  return text + "</body></html>";
}

// Past a nesting of 256 libxml2 stops by default and hands back what it had
// so far; the chapter must come out whole, last paragraph included.
TEST(NestedChapterPage, IsReadWholeAtAnyDepth) {
  // 300 is just past the parser's default limit. 100000 also strains code that uses stack space
  // for each level, in parsing, searching or freeing the tree.
  for (const int depth : {300, 100000}) {
    EXPECT_EQ(chapter_file_text(nested_page(depth), url), "第一章\n\n开头\n中间\n结尾")
        << depth;
  }
}

// ---- pages that cannot become a chapter file ----

struct RefusedRow {
  const char* name;
  std::string page;
};

void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class RefusedChapterPage : public testing::TestWithParam<RefusedRow> {};

// Only the type of the exception is checked, not its message; an exception of an unrelated type
// fails the row.
TEST_P(RefusedChapterPage, Throws) {
  EXPECT_THROW(chapter_file_text(GetParam().page, url), bookspider::Error);
}

// A title needs text directly in the h1, so text inside a span does not count. The broken bytes
// differ in kind: FF never occurs in UTF-8, E9 opens a three-byte character but is followed by the
// < of the closing tag, and C0 AF is a slash (0x2F) spelled in two bytes where one is required.
INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedChapterPage,
    testing::Values(RefusedRow{"NoH1", "<html><body><div id=\"content\">正文</div></body></html>"},
                    RefusedRow{"EmptyH1", page("", "正文")},
                    RefusedRow{"H1WithoutOwnText", page("<span>标题</span>", "正文")},
                    RefusedRow{"InvalidUtf8InParagraph", page("标题", "正\xff文")},
                    RefusedRow{"TruncatedUtf8InTitle", page("标\xe9", "正文")},
                    RefusedRow{"OverlongUtf8", page("标题", "\xc0\xaf")}, RefusedRow{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
