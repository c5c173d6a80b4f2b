// Book source files as a reader brings them: what becomes a channel, what
// cannot and why, and files that are no book sources at all.
#include <gtest/gtest.h>

#include <string>

#include "book_source_samples.h"
#include "bookspider/channel/book_source_import.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/json_value.h"

namespace {

using bookspider::import_book_sources;

// A refused source still has its entry in the result, with an empty channel and a reason. The
// pairs in `expected` follow the order of the sources in the sample, since entries are compared by
// index.
TEST(BookSourceImport, EachSourceThatCannotBeAChannelSaysWhy) {
  const auto imported = import_book_sources(refused_sources_json, "refused.json");
  // Stops the test on a wrong count, as the loop below indexes `imported` up to the size of
  // `expected`.
  ASSERT_EQ(imported.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"脚本站", "JavaScript"}, {"接口站", "JSONPath"}, {"听书站", "not a source of text"},
      {"空壳站", "no search address"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(imported[i].name, expected[i].first);
    EXPECT_TRUE(imported[i].channel.empty()) << imported[i].channel;
    // Looks for a fragment, so the rest of the reason can be reworded freely.
    EXPECT_NE(imported[i].reason.find(expected[i].second), std::string::npos) << imported[i].reason;
  }
}

TEST(BookSourceImport, ChannelsOfOneFileHaveNamesOfTheirOwn) {
  // The same name twice, and the built-in channel's name, which a channel file cannot take.
  const std::string source = std::string(xpath_source_json);
  // Cuts from the first brace to the last, which strips the brackets of the array around the
  // object. The + 1 keeps the closing brace itself. The result can be repeated between commas to
  // build a larger file.
  const std::string body = source.substr(source.find('{'), source.rfind('}') - source.find('{') + 1);
  std::string builtin = body;
  // Lengths are in bytes of UTF-8, which is why the size comes from a std::string and not from a
  // count of characters. The sample must contain this name, or replace throws.
  builtin.replace(builtin.find("样例·XPath"), std::string("样例·XPath").size(), "笔趣阁");
  const auto imported = import_book_sources("[" + body + "," + body + "," + builtin + "]", "twice.json");
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0].name, "样例·XPath");
  // The first source of a name keeps it and the later one gets the host and port in brackets.
  EXPECT_EQ(imported[1].name, "样例·XPath (127.0.0.1:1)");
  EXPECT_EQ(imported[2].name, "笔趣阁 (127.0.0.1:1)");
  for (const auto& one : imported) {
    ASSERT_FALSE(one.channel.empty()) << one.reason;
    // The name inside the channel text must agree with the one reported beside it, so the text is
    // read back as a file would be.
    EXPECT_EQ(bookspider::read_channel(one.channel, "x.toml").name, one.name);
  }
  // Renamed for a file beside a reader's own, it still reads, under its new name.
  EXPECT_EQ(bookspider::read_channel(bookspider::with_channel_name(imported[0].channel, "样例 2"), "x")
                .name,
            "样例 2");
}

TEST(BookSourceImport, AFileThatIsNoBookSourcesIsAnErrorThatSaysWhere) {
  struct Row {
    std::string text;
    const char* said;
  };
  const std::vector<Row> rows{
      {"[{\"bookSourceName\": \"甲\",\n \"searchUrl\": }]", "bad.json:2:15: not JSON"},
      {"\"书源\"", "not a file of book sources"},
      {"[{\"a\": \"unclosed]", "bad.json:1:18: not JSON: syntax error while parsing value - "
                                "invalid string: missing closing quote"},
      {std::string(100, '[') + std::string(100, ']'), "nested deeper"},
      {"[" + [] {
         // The bound is inclusive, so this makes most_sources + 1 objects, one too many, with a
         // comma before each but the first.
         std::string many;
         for (std::size_t i = 0; i <= bookspider::most_sources; ++i) many += i ? ",{}" : "{}";
         return many;
       }() + "]",
       "more than the"},
  };
  for (const Row& row : rows) {
    try {
      import_book_sources(row.text, "bad.json");
      // ADD_FAILURE lets the remaining rows run. The text is cut to 60 bytes because the last row
      // can be very long.
      ADD_FAILURE() << "read " << row.text.substr(0, 60);
    } catch (const bookspider::Error& error) {
      EXPECT_NE(std::string(error.what()).find(row.said), std::string::npos) << error.what();
    }
  }
}

TEST(BookSourceImport, JsonStringsAreReadWithTheirEscapes) {
  const auto value = bookspider::parse_json(R"({"a": "\u5BD2\u6C5F \ud83d\udcda \"q\"\n", "b": [1, -2.5e3, true, null]})", "j");
  EXPECT_EQ(value.string_at("a"), "寒江 📚 \"q\"\n");
  ASSERT_NE(value.find("b"), nullptr);
  ASSERT_EQ(value.find("b")->items.size(), 4u);
  // A number keeps its spelling: the text is "-2.5e3", not -2500.
  EXPECT_EQ(value.find("b")->items[1].text, "-2.5e3");
  EXPECT_TRUE(value.find("b")->items[2].boolean);
  // Single quotes only where asked for.
  EXPECT_THROW(bookspider::parse_json("{'method': 'POST'}", "j"), bookspider::Error);
  // The third argument turns on the lenient reading; the same text was refused without it just
  // above.
  EXPECT_EQ(bookspider::parse_json("{'method': 'POST'}", "j", true).string_at("method"), "POST");
  // Options as readers write them by hand: a line broken inside a string,
  // double quotes inside single ones.
  const auto options =
      bookspider::parse_json("{\"body\": \"a=1&&\n\tb=2\", 'x': 'say \"hi\"'}", "j", true);
  EXPECT_EQ(options.string_at("body"), "a=1&&\n\tb=2");
  EXPECT_EQ(options.string_at("x"), "say \"hi\"");
  // Without the lenient reading a raw line break inside a string is an error, as JSON demands.
  EXPECT_THROW(bookspider::parse_json("{\"body\": \"a\nb\"}", "j"), bookspider::Error);
}

TEST(BookSourceImport, FileNamesEveryFileSystemTakes) {
  struct Row {
    const char* name;
    const char* file;
  };
  // Signs such as / : * ? each become an underscore, and spaces and dots at the ends go. Windows
  // reserves CON and NUL as device names in either case and with an extension too, so those get an
  // underscore in front. An empty name falls back to "source".
  for (const Row& row : {Row{"笔趣阁[网页]", "笔趣阁[网页].toml"}, Row{"a/b:c*d?", "a_b_c_d_.toml"},
                         Row{" .点. ", "点.toml"}, Row{"CON", "_CON.toml"}, Row{"", "source.toml"},
                         Row{"nul.txt", "_nul.txt.toml"}}) {
    EXPECT_EQ(bookspider::channel_file_name(row.name), row.file) << row.name;
  }
  // Cut on a character's boundary.
  std::string long_name(40, 'x');
  for (int i = 0; i < 10; ++i) long_name += "寒江雪";  // 9 bytes each
  const std::string cut = bookspider::channel_file_name(long_name);
  // 13 characters of 3 bytes after 40 of one byte make 79 bytes; one more would make 82, so it is
  // left out whole instead of being split.
  EXPECT_EQ(cut, std::string(40, 'x') + "寒江雪寒江雪寒江雪寒江雪寒.toml");
}

}  // namespace
