#include <gtest/gtest.h>

#include <string>

#include "bookspider/error.h"
#include "bookspider/pages/charset.h"

namespace {

using bookspider::decode_to_utf8;
using bookspider::encode_from_utf8;

const std::string gbk_hello = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7";  // 你好，世界

TEST(Charset, GbkAndItsNamesDecodeToUtf8) {
  for (const char* name : {"GBK", "gbk", "GB2312", "gb18030", " GBK ", "x-gbk"}) {
    EXPECT_EQ(decode_to_utf8(gbk_hello + "abc", name, "page"), "你好，世界abc") << name;
  }
  EXPECT_EQ(decode_to_utf8("", "GBK", "page"), "");
}

TEST(Charset, FourByteSequencesOfGb18030Decode) {
  const std::string grinning = "\x94\x39\xFC\x36";  // U+1F600, beyond the BMP
#ifdef _WIN32
  // Windows reads GB18030 with its code page 54936; a system without it (Wine)
  // reads GBK only, and four-byte sequences are then invalid bytes.
  try {
    decode_to_utf8(grinning, "GB18030", "page");
  } catch (const bookspider::Error&) {
    GTEST_SKIP() << "this system has no GB18030 code page";
  }
#endif
  EXPECT_EQ(decode_to_utf8(grinning, "GB18030", "page"), "\U0001F600");
  EXPECT_EQ(encode_from_utf8("\U0001F600", "GB18030"), grinning);
}

// Bytes that are not GBK are an error naming the page and where they stand,
// as invalid UTF-8 is.
TEST(Charset, InvalidBytesNameTheirPlace) {
  struct Case {
    std::string bytes, charset, place;
  };
  for (const Case& bad : {Case{gbk_hello.substr(0, 4) + "\xC4", "GBK", "byte 4"},
                          Case{"ab\xFF\xFF", "GBK", "byte 2"},
                          Case{"ok\xC3(", "UTF-8", "byte 2"}}) {
    try {
      decode_to_utf8(bad.bytes, bad.charset, "http://site/1.html");
      ADD_FAILURE() << "decoded " << bad.bytes;
    } catch (const bookspider::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("http://site/1.html"), std::string::npos) << message;
      EXPECT_NE(message.find(bad.place), std::string::npos) << message;
    }
  }
  EXPECT_THROW(decode_to_utf8("abc", "big5", "page"), bookspider::Error);
}

TEST(Charset, KeywordsAreWrittenInTheSitesCharset) {
  EXPECT_EQ(encode_from_utf8("你好，世界", "GBK"), gbk_hello);
  EXPECT_EQ(encode_from_utf8("斗破 苍穹", "UTF-8"), "斗破 苍穹");
  EXPECT_THROW(encode_from_utf8("abc", "latin1"), bookspider::Error);
}

// The channel's charset wins, then the answer's header, then the page's meta.
TEST(Charset, PageCharsetByPrecedence) {
  struct Case {
    const char* chosen;
    const char* content_type;
    const char* head;
    const char* charset;
  };
  const Case cases[] = {
      {"GBK", "text/html; charset=utf-8", "<meta charset=\"utf-8\">", "GBK"},
      {"", "text/html; charset=GB2312", "<meta charset=\"utf-8\">", "GB2312"},
      {"", "text/html;charset=\"gbk\"", "", "gbk"},
      {"", "text/html", "<head><meta charset=\"gbk\" /></head>", "gbk"},
      {"", "", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb18030\">",
       "gb18030"},
      {"", "text/html", "<p>charset=gbk is only text here</p>", "UTF-8"},
      {"", "", "", "UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bookspider::page_charset(c.chosen, c.content_type, c.head), c.charset)
        << c.content_type << " | " << c.head;
  }
  // Past the first 1024 bytes a meta is not looked for.
  const std::string late = std::string(1100, ' ') + "<meta charset=\"gbk\">";
  EXPECT_EQ(bookspider::page_charset("", "", late), "UTF-8");
}

}  // namespace
