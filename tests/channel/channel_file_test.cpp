/*
 * Checks how TOML channel texts become Channel values and how those that cannot are refused.
 * Several tests copy one small text, whole_channel, swap a piece found by its exact words and hand
 * the result to read_channel, so editing that text can break the searches and the line numbers
 * expected. Two parameterized suites run tables of spoiled texts and compare the start and the
 * content of the error message. The folder tests write real files into a temporary directory and
 * look at both lists that find_channels gives back, the channels found and the files refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "biquge_channel_file.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/store/files.h"
#include "temp_work_dir.h"

namespace {

using bookspider::Channel;
using bookspider::ChannelFileError;
using bookspider::read_channel;

// A small channel of a GET site, every key given.
constexpr std::string_view whole_channel = R"toml(
name = "某站"
root = "https://www.example.test/"
mirrors = ["http://www.example.test/", "https://m.example.test/"]
charset = "gbk"
requests_per_second = 12.5
refusal_phrases = ["访问过于频繁"]
drop_lines = ['^请收藏本站', '点击下一页继续阅读$']

[headers]
User-Agent = "Reader/1.0"
Referer = "https://www.example.test/"

[search]
method = "GET"
address = "search.php?q={keyword}"
charset = "GB18030"
links = '//div[@class="hit"]/a/@href'
names = '//div[@class="hit"]/a/text()'

[list]
links = '//ul[@id="list"]/li/a/@href'
names = '//ul[@id="list"]/li/a/text()'
next_page = '//a[text()="下一页"]/@href'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="chaptercontent"]/p/text()'
next_page = '//a[@id="next"]/@href'
)toml";

TEST(ChannelFile, EveryKeyIsRead) {
  const Channel channel = read_channel(whole_channel, "某站.toml");
  EXPECT_EQ(channel.name, "某站");
  // The second argument of read_channel is kept as the channel's file, and it is also what error
  // messages begin with.
  EXPECT_EQ(channel.file, "某站.toml");
  EXPECT_FALSE(channel.built_in);
  EXPECT_EQ(channel.root, "https://www.example.test/");
  EXPECT_EQ(channel.mirrors,
            (std::vector<std::string>{"http://www.example.test/", "https://m.example.test/"}));
  EXPECT_EQ(channel.charset, "gbk");
  EXPECT_DOUBLE_EQ(channel.requests_per_second, 12.5);
  EXPECT_EQ(channel.refusal_phrases, std::vector<std::string>{"访问过于频繁"});
  EXPECT_EQ(channel.drop_lines.size(), 2u);
  using Header = std::pair<std::string, std::string>;
  // Headers keep the order of the file. Sorted by name, Referer would come first.
  EXPECT_EQ(channel.headers, (std::vector<Header>{{"User-Agent", "Reader/1.0"},
                                                  {"Referer", "https://www.example.test/"}}));
  EXPECT_EQ(channel.search.method, bookspider::SearchMethod::get);
  EXPECT_EQ(channel.search.address, "search.php?q={keyword}");
  // The search has a charset of its own, apart from the channel's "gbk" above.
  EXPECT_EQ(channel.search.charset, "GB18030");
  EXPECT_EQ(channel.search.authors, "");  // left out: the column stays empty
  EXPECT_EQ(channel.list.next_page, R"(//a[text()="下一页"]/@href)");
  // The text has no `join` key, so this is the default.
  EXPECT_EQ(channel.list.join, bookspider::LinkJoin::resolve);
  EXPECT_EQ(channel.chapter.paragraphs, R"(//div[@id="chaptercontent"]/p/text())");
}

// The shipped file of the built-in site describes exactly what the program
// asks of it.
TEST(ChannelFile, TheBuiltInSitesFileMatchesTheBuiltInChannel) {
  const Channel file = read_channel(biquge_channel_file, "biquge.toml");
  // Built with the root of the file, so the two roots agree by construction and are not compared
  // below.
  const Channel built_in = bookspider::built_in_channel(file.root);
  EXPECT_EQ(file.name, built_in.name);
  EXPECT_EQ(file.charset, built_in.charset);
  EXPECT_EQ(file.search.method, built_in.search.method);
  EXPECT_EQ(file.search.address, built_in.search.address);
  EXPECT_EQ(file.search.field, built_in.search.field);
  // Pointers to members let one loop compare the five column expressions. A column added to
  // SearchDescription must be added here too, or a difference in it goes unnoticed.
  for (const auto member : {&bookspider::SearchDescription::links,
                            &bookspider::SearchDescription::names,
                            &bookspider::SearchDescription::latest_chapters,
                            &bookspider::SearchDescription::authors,
                            &bookspider::SearchDescription::updates}) {
    EXPECT_EQ(file.search.*member, built_in.search.*member);
  }
  EXPECT_EQ(file.list.links, built_in.list.links);
  EXPECT_EQ(file.list.names, built_in.list.names);
  EXPECT_EQ(file.list.join, built_in.list.join);
  EXPECT_EQ(file.chapter.title, built_in.chapter.title);
  EXPECT_EQ(file.chapter.paragraphs, built_in.chapter.paragraphs);
  EXPECT_TRUE(file.headers.empty());
}

// Each mistake is refused with the file, the line and the column where it
// stands, and what is wrong.
struct Mistake {
  // Becomes the name of the test, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::string from;  // a line of whole_channel
  std::string to;    // what it becomes
  // Compared with the start of the message. A row may stop after the line, which leaves the column
  // open.
  std::string place;  // "某站.toml:LINE:COLUMN: "
  std::string says;
};

// Adds nothing to the gtest base; it only gives the suite its name and parameter type.
class ChannelFileMistake : public testing::TestWithParam<Mistake> {};

// Puts one mistake into a copy of whole_channel and reads it. The test passes only if
// ChannelFileError is thrown with the expected place and words; an error of another type escapes
// the handler and fails it.
TEST_P(ChannelFileMistake, IsRefusedWithItsPlace) {
  const Mistake& mistake = GetParam();
  std::string text(whole_channel);
  // Only the first occurrence is replaced, so `from` must be long enough to hit the line that is
  // meant.
  const std::size_t at = text.find(mistake.from);
  // Catches a row that whole_channel no longer matches, and names it; replace would otherwise
  // throw std::out_of_range.
  ASSERT_NE(at, std::string::npos) << mistake.from;
  text.replace(at, mistake.from.size(), mistake.to);
  try {
    read_channel(text, "某站.toml");
    ADD_FAILURE() << "read without error";
  } catch (const ChannelFileError& error) {
    const std::string message = error.what();
    // The place must open the message, not merely occur in it.
    EXPECT_TRUE(message.starts_with(mistake.place)) << message;
    EXPECT_NE(message.find(mistake.says), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, ChannelFileMistake,
    testing::Values(
        Mistake{"NotToml", "name = \"某站\"", "name = \"某站", "某站.toml:2:", ""},
        Mistake{"NoName", "name = \"某站\"", "", "某站.toml:", "name is missing"},
        Mistake{"RootWithoutScheme", "root = \"https://www.example.test/\"",
                "root = \"www.example.test/\"", "某站.toml:3:8: ", "not a site's root address"},
        Mistake{"RootWithoutClosingSlash", "root = \"https://www.example.test/\"",
                "root = \"https://www.example.test\"", "某站.toml:3:8: ", "root"},
        Mistake{"FileSchemeMirror", "\"https://m.example.test/\"", "\"file:///etc/\"",
                "某站.toml:4:", "mirrors"},
        Mistake{"UnknownCharset", "charset = \"gbk\"", "charset = \"big5\"", "某站.toml:5:11: ",
                "big5"},
        Mistake{"NegativeRate", "requests_per_second = 12.5", "requests_per_second = -1",
                "某站.toml:6:", "requests_per_second"},
        Mistake{"RateAsText", "requests_per_second = 12.5", "requests_per_second = \"12\"",
                "某站.toml:6:", "requests_per_second"},
        Mistake{"BadPattern", "'^请收藏本站'", "'(请收藏'", "某站.toml:8:", "does not compile"},
        Mistake{"HeaderWithLineBreak", "User-Agent = \"Reader/1.0\"",
                "User-Agent = \"Reader/1.0\\r\\nX-Evil: 1\"", "某站.toml:11:", "one line"},
        Mistake{"HeaderNameWithSpace", "User-Agent = \"Reader/1.0\"",
                "\"User Agent\" = \"Reader/1.0\"", "某站.toml:11:", "not a header name"},
        Mistake{"UnknownMethod", "method = \"GET\"", "method = \"PUT\"", "某站.toml:15:10: ",
                "[search] method"},
        Mistake{"GetWithoutKeyword", "address = \"search.php?q={keyword}\"",
                "address = \"search.php\"", "某站.toml:16:11: ", "{keyword}"},
        Mistake{"BadXPath", "links = '//ul[@id=\"list\"]/li/a/@href'",
                "links = '//ul[@id=\"list\"/li/a/@href'", "某站.toml:22:9: ", "[list] links"},
        Mistake{"MisspeltKey", "paragraphs =", "paragraph =", "某站.toml:28:", "unknown key"},
        Mistake{"NoChapterTable", "[chapter]", "[chapters]", "某站.toml:26:", "unknown key \"chapters\""},
        Mistake{"TitleAsNumber", "title = '//h1/text()'", "title = 1", "某站.toml:27:9: ",
                "must be a string"},
        // Characters that are not whitespace but sit among those that are in
        // the parser's lookup, where whitespace may stand.
        Mistake{"CjkBracketAfterValue", "name = \"某站\"", "name = \"某站\"」", "某站.toml:2:", ""},
        Mistake{"SectionSignBeforeKey", "charset = \"gbk\"", "§charset = \"gbk\"", "某站.toml:5:1: ",
                ""},
        Mistake{"PresentationFormAfterEquals", "charset = \"gbk\"", "charset =\uFEFD\"gbk\"",
                "某站.toml:5:", ""}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// The same characters inside strings are text like any other, also where a
// line-ending backslash makes the parser skip whitespace before them.
TEST(ChannelFile, CharactersNearWhitespaceAreKeptInStrings) {
  std::string text(whole_channel);
  const std::string_view name_line = "name = \"某站\"";
  // The backslash ends the line inside a multi-line string, so TOML skips the line break and the
  // two spaces and § follows 某 directly. The parser must stop skipping at §, which is text and has
  // to stay.
  text.replace(text.find(name_line), name_line.size(), "name = \"\"\"某\\\n  §」\uFEFD站\"\"\"");
  const std::string_view drop_line = "'^请收藏本站'";
  text.replace(text.find(drop_line), drop_line.size(), "'^请收藏本站\uFE52'");
  const Channel channel = read_channel(text, "某站.toml");
  EXPECT_EQ(channel.name, "某§」\uFEFD站");
  EXPECT_EQ(channel.drop_lines.front(), "^请收藏本站\uFE52");
}

// toml++ recurses once a level of nesting: a file nested deep enough would
// overflow the stack. Each way of nesting is refused before it is parsed,
// naming the file and the place, however it is spelt.
std::string repeated(std::string_view piece, int times) {
  // Joins `times` copies of `piece`; for zero or less the loop does not run and the result is
  // empty.
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct DeepFile {
  const char* name;
  std::string text;
  // Some rows leave out the line number, where only the file name is checked.
  std::string place;  // "深.toml:LINE:"
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DeepFile. It
// prints the name in place of the raw bytes gtest shows for a type it cannot print.
void PrintTo(const DeepFile& file, std::ostream* out) { *out << file.name; }

class ChannelFileTooDeep : public testing::TestWithParam<DeepFile> {};

// Some of the texts are not valid TOML either, such as arrays never closed. That the message
// speaks of nesting shows that the depth check comes before the parser.
TEST_P(ChannelFileTooDeep, IsRefusedBeforeItIsParsed) {
  try {
    read_channel(GetParam().text, "深.toml");
    ADD_FAILURE() << "read without error";
  } catch (const ChannelFileError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(GetParam().place)) << message;
    // The 16 is deepest_toml_nesting written out, so this line must change along with the
    // constant.
    EXPECT_NE(message.find("nested more than 16 levels"), std::string::npos) << message;
  }
}

// The long rows have 200 to 300 KB, well under the 1 MiB bound, so depth is what refuses them and
// not size. In DottedKeysInInlineTables the header gives 5 levels, four dotted keys give 3 each
// and three open inline tables 1 each: 5 + 12 + 3 = 20, over the 16 allowed, though no single key
// comes near it.
INSTANTIATE_TEST_SUITE_P(
    Nestings, ChannelFileTooDeep,
    testing::Values(
        // The file a review found: 300 KB of one dotted key.
        DeepFile{"DottedKey", repeated("a.", 150000) + "a = 1\n", "深.toml:1:"},
        DeepFile{"QuotedDottedKey", "name = \"x\"\n" + repeated("\"a\".'b'.", 10) + "c = 1\n",
                 "深.toml:2:"},
        DeepFile{"TableHeader", "# a.b.c.d\n[" + repeated("a.", 100000) + "a]\n", "深.toml:2:"},
        DeepFile{"ArrayOfTablesHeader", "[[" + repeated("a . ", 20) + "a]]\n", "深.toml:1:"},
        DeepFile{"NestedArrays", "x = " + repeated("[", 200000), "深.toml:1:"},
        DeepFile{"NestedInlineTables", "x = " + repeated("{a=", 100000), "深.toml:1:"},
        DeepFile{"ArraysOverLines", "x = [\n" + repeated("[\n", 40), "深.toml:"},
        // Few levels each, many together: a header, then dotted keys at
        // each level of inline tables.
        DeepFile{"DottedKeysInInlineTables",
                 "[a.b.c.d.e]\nd.e.f = { g.h.i = { j.k.l = { m.n.o = 1 } } }\n", "深.toml:2:"},
        // Strings hide no quote that would end them early, nor a key.
        DeepFile{"AfterStringsWithQuotesAndHashes",
                 R"(s = "\"#'"
t = '''a''b'''
u = """"q""""
)" + repeated("k.", 20) + "k = 1\n",
                 "深.toml:4:"}),
    [](const testing::TestParamInfo<DeepFile>& info) { return std::string(info.param.name); });

// Dots and brackets in strings, comments and values are no nesting.
TEST(ChannelFile, DotsAndBracketsOutsideKeysAreNoNesting) {
  std::string text(whole_channel);
  // Counted as nesting, these 40 repeats would be far beyond 16 levels; behind the # they must
  // count for nothing.
  text += "# " + repeated("a.[{", 40) + "\n";
  const std::string_view name_line = "name = \"某站\"";
  text.replace(text.find(name_line), name_line.size(),
               "name = \"某站" + repeated(".[{", 40) + "\"");
  const std::string_view drop_line = "'^请收藏本站'";
  // The value stays a pattern that compiles, as each piece added is an escaped dot. Three single
  // quotes are the literal form that may span lines, so this covers another kind of string than
  // the name above.
  text.replace(text.find(drop_line), drop_line.size(),
               "'''^请收藏本站" + repeated("\\.", 30) + "'''");
  const std::string_view rate_line = "requests_per_second = 12.5";
  // Dots in a number and in the comment behind it are tried on one line.
  text.replace(text.find(rate_line), rate_line.size(), "requests_per_second = 12.5 # 1.2.3.4.5");
  const Channel channel = read_channel(text, "某站.toml");
  // The strings must also come through whole: the depth check may look at the text but not change
  // it.
  EXPECT_EQ(channel.name, "某站" + repeated(".[{", 40));
  EXPECT_EQ(channel.drop_lines.front(), "^请收藏本站" + repeated("\\.", 30));
  EXPECT_EQ(channel.requests_per_second, 12.5);
}

class ChannelFolders : public InTempWorkDir {
 protected:
  // Makes the folders on the way to `file` and replaces a file already there. Binary mode keeps
  // line ends as given on Windows too.
  void write(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Gives whole_channel under another name, so that several files can hold distinct channels.
  // `text` must contain the name line exactly, or replace throws.
  static std::string named(std::string_view text, std::string_view name) {
    std::string renamed(text);
    const std::string_view old_name = "name = \"某站\"";
    renamed.replace(renamed.find(old_name), old_name.size(), "name = \"" + std::string(name) + "\"");
    return renamed;
  }
};

TEST_F(ChannelFolders, BuiltInFirstThenEachFolderByNameAndMistakesNamed) {
  // b.toml is written before a.toml, so the order expected below cannot come from the order of
  // creation.
  write(work() / "user" / "b.toml", named(whole_channel, "乙站"));
  write(work() / "user" / "a.toml", named(whole_channel, "甲站"));
  write(work() / "user" / "broken.toml", "name = ");
  write(work() / "user" / "notes.txt", "not a channel");
  // The built-in site's own file describes the built-in channel; a second
  // channel of a name already found is left out, and said so.
  write(work() / "beside" / "biquge.toml", biquge_channel_file);
  // Takes the name that user/a.toml already has. The user folder is listed first in the call, so
  // this later file is the one refused.
  write(work() / "beside" / "c.toml", named(whole_channel, "甲站"));

  // The second folder does not exist. It must be passed over silently: `refused` holds two
  // entries, and neither is for it.
  const auto found = bookspider::find_channels(
      "http://built.in/", {work() / "user", work() / "missing", work() / "beside"});

  std::vector<std::string> names;
  for (const Channel& channel : found.channels) names.push_back(channel.name);
  // Within the user folder a.toml comes before b.toml. The built-in name appears once although
  // biquge.toml describes it again, and notes.txt gives neither a channel nor a refusal.
  EXPECT_EQ(names, (std::vector<std::string>{"笔趣阁", "甲站", "乙站"}));
  EXPECT_TRUE(found.channels.front().built_in);
  // The root comes from the argument of find_channels, not from the biquge.toml found beside.
  EXPECT_EQ(found.channels.front().root, "http://built.in/");
  ASSERT_EQ(found.refused.size(), 2u);
  EXPECT_NE(found.refused[0].find("broken.toml:1:"), std::string::npos) << found.refused[0];
  EXPECT_NE(found.refused[1].find("c.toml"), std::string::npos) << found.refused[1];
  EXPECT_NE(found.refused[1].find("甲站"), std::string::npos) << found.refused[1];
}

// A file nested too deep is left out and named, and the channels beside it
// are found: the window reads this folder at every start.
TEST_F(ChannelFolders, AFileNestedTooDeepIsLeftOutAndNamed) {
  write(work() / "user" / "a.toml", named(whole_channel, "甲站"));
  // 300 KB on one line, small enough to pass the size bound, so the file gets as far as the depth
  // check.
  write(work() / "user" / "deep.toml", repeated("a.", 150000) + "a = 1\n");
  write(work() / "user" / "deeper.toml", "[" + repeated("b.", 150000) + "b]\n");
  const auto found = bookspider::find_channels("http://built.in/", {work() / "user"});
  // The built-in channel and 甲站: two bad files in the folder cost neither of them.
  ASSERT_EQ(found.channels.size(), 2u);
  EXPECT_EQ(found.channels.back().name, "甲站");
  ASSERT_EQ(found.refused.size(), 2u);
  // Refusals come in the order of file names, where "deep." sorts before "deepe".
  EXPECT_NE(found.refused[0].find("deep.toml:1:"), std::string::npos) << found.refused[0];
  EXPECT_NE(found.refused[1].find("deeper.toml:1:"), std::string::npos) << found.refused[1];
}

TEST_F(ChannelFolders, AFileTooLargeOrMissingIsRefusedNamingIt) {
  // 1,048,577 bytes, one more than largest_toml_text allows.
  write(work() / "huge.toml", std::string((1 << 20) + 1, '#'));
  for (const char* name : {"huge.toml", "missing.toml"}) {
    try {
      bookspider::read_channel_file(work() / name);
      ADD_FAILURE() << name << " was read";
    } catch (const ChannelFileError& error) {
      // Both failures must come as ChannelFileError with the file name in them, whether the file
      // is too large or cannot be opened.
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

}  // namespace
