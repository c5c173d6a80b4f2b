// Channels through the real executable: what `channels` lists, what
// --channel chooses, the channel an update takes when none is given, and
// what check-channel says of a channel file. The site is the demo site,
// described by the built-in site's channel file moved to its address; the
// built-in channel is at a loopback port where nothing listens, so a
// command that asked it instead of the chosen channel fails at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "biquge_channel_file.h"
#include "bookspider/store/files.h"
#include "command_line_fixture.h"
#include "demo_site.h"
#include "same_pages_channel.h"
#include "temp_work_dir.h"

namespace {

using cli_support::bookdownload;
using cli_support::CommandLine;
using cli_support::hit_line;
using cli_support::lines_of;
using testsite::ProcessResult;

constexpr const char* dead_site = "http://127.0.0.1:1/";
constexpr std::size_t npos = std::string::npos;

// Line 3 holds a value TOML cannot read.
constexpr std::string_view broken_channel =
    "name = \"坏站\"\nroot = \"http://127.0.0.1:1/\"\nmirrors = [unclosed\n";

// The reader's channel folder holds the demo site's channel, 演示站, and a
// broken file; the program is started in work(), beside root().
class ChannelCommands : public CommandLine {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    site_.start();
    std::filesystem::create_directories(reader_channels());
    write_text(reader_channels() / "demo.toml", demo_channel("演示站"));
    write_text(reader_channels() / "broken.toml", broken_channel);
  }

  std::string demo_channel(std::string_view name) const {
    return testsite::same_pages_channel(biquge_channel_file, name, site_.base_url());
  }

  std::vector<std::string> hits_of_qingyun() const {
    // The demo site's books 0, 3 and 5 have 青云 in their names, in that order on its page.
    return {hit_line(site_.hit(0)), hit_line(site_.hit(3)), hit_line(site_.hit(5))};
  }

  testsite::DemoSite site_;
};

TEST_F(ChannelCommands, ChannelsListsTheBuiltInOneFirstThenTheFilesAndNamesTheRefused) {
  const ProcessResult result = bookdownload({"--site", dead_site, "channels"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0], std::string("笔趣阁\t") + dead_site + "\t");
  const std::string demo = "演示站\t" + site_.base_url() + "\t";
  ASSERT_TRUE(lines[1].starts_with(demo)) << lines[1];
  EXPECT_TRUE(std::filesystem::equivalent(bookspider::utf8_path(lines[1].substr(demo.size())),
                                          reader_channels() / "demo.toml"))
      << lines[1];
  // The refused file by its name and the line of its mistake.
  EXPECT_NE(result.errors.find("broken.toml:3:"), npos) << result.errors;
  EXPECT_EQ(result.out.find("坏站"), npos);
  EXPECT_EQ(site_.requests(), 0u);
}

// A channel chosen by its name among the reader's, or by a file anywhere
// (here a relative path): the search asks its site.
struct ChoiceRow {
  const char* name;
  const char* choice;
};
void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

class ChosenChannel : public ChannelCommands, public testing::WithParamInterface<ChoiceRow> {};

TEST_P(ChosenChannel, SearchAsksItsSite) {
  write_text(root() / "elsewhere.toml", demo_channel("别处站"));
  const ProcessResult result =
      bookdownload({"--site", dead_site, "--channel", GetParam().choice, "search", "青云"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(lines_of(result.out), hits_of_qingyun());
  EXPECT_EQ(site_.requests(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Channels, ChosenChannel,
                         testing::Values(ChoiceRow{"ByName", "演示站"},
                                         ChoiceRow{"ByFile", "../elsewhere.toml"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --channel all: every channel at once. Two channels of the same site give
// each book twice, its two lines together; the built-in channel, where
// nothing listens, is named as failed and hides nothing.
TEST_F(ChannelCommands, SearchOfEveryChannelKeepsABooksHitsTogetherAndNamesTheFailedOne) {
  write_text(reader_channels() / "other.toml", demo_channel("另一站"));
  const ProcessResult result = bookdownload({"--site", dead_site, "--channel", "all", "search", "青云"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const auto lines = lines_of(result.out);
  const auto hits = hits_of_qingyun();
  ASSERT_EQ(lines.size(), 2 * hits.size()) << result.out;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    std::vector<std::string> pair{lines[2 * i], lines[2 * i + 1]};
    std::sort(pair.begin(), pair.end());
    EXPECT_EQ(pair, (std::vector<std::string>{hits[i] + "\t另一站", hits[i] + "\t演示站"}));
  }
  EXPECT_NE(result.errors.find("the search on the channel 笔趣阁 failed"), npos) << result.errors;
  EXPECT_NE(result.errors.find("broken.toml:3:"), npos) << result.errors;
  EXPECT_EQ(site_.requests(), 2u);
}

TEST_F(ChannelCommands, EveryChannelIsForSearchOnly) {
  const ProcessResult result =
      bookdownload({"--site", dead_site, "--channel", "all", "download", "青云剑歌"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.errors.find("--channel all is for search"), npos) << result.errors;
  EXPECT_EQ(site_.requests(), 0u);
}

// A channel that is not there, or a file that cannot be taken: status 2, a
// message that says what there is or what is wrong, and no request.
struct RefusedRow {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> said;  // each somewhere on standard error
};
void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class RefusedChoice : public ChannelCommands, public testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedChoice, EndsWithStatusTwoAndAsksNothing) {
  std::vector<std::string> arguments{"--site", dead_site};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ProcessResult result = bookdownload(arguments);
  EXPECT_EQ(result.exit_code, 2) << result.out << result.errors;
  EXPECT_EQ(result.out, "");
  for (const std::string& text : GetParam().said) {
    EXPECT_NE(result.errors.find(text), npos) << text << "\n" << result.errors;
  }
  EXPECT_EQ(site_.requests(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, RefusedChoice,
    testing::Values(
        RefusedRow{"UnknownName", {"--channel", "无此站", "search", "青云"},
                   {"无此站", "笔趣阁, 演示站", "broken.toml:3:"}},
        RefusedRow{"BrokenFile",
                   {"--dir", ".", "--channel", "../config/bookdownload/channels/broken.toml", "download",
                    "青云剑歌"},
                   {"broken.toml:3:"}},
        RefusedRow{"MissingFile", {"--channel", "nothing.toml", "search", "青云"}, {"nothing.toml"}},
        RefusedRow{"BrokenFileChecked",
                   {"check-channel", "../config/bookdownload/channels/broken.toml", "青云"},
                   {"broken.toml:3:"}},
        RefusedRow{"ForACommandWithoutChannels", {"--channel", "演示站", "channels"}, {"--channel"}}),
    [](const auto& info) { return std::string(info.param.name); });

// update without --channel asks the channel the book's download came from;
// once that channel is gone, it says so and leaves the book as it was.
TEST_F(ChannelCommands, UpdateWithoutAChannelAsksTheOneTheBookCameFrom) {
  const std::size_t which = 2;  // the one book named 雾城来信
  const std::string name = site_.books()[which].name;
  const ProcessResult download = bookdownload(
      {"--site", dead_site, "--dir", ".", "--channel", "演示站", "download", name,
       site_.book_url(which)});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  const auto book = work() / bookspider::utf8_path(name) / bookspider::utf8_path(name + ".txt");

  const ProcessResult update = bookdownload({"--site", dead_site, "--dir", ".", "update", name});
  ASSERT_EQ(update.exit_code, 0) << update.out << update.errors;
  const auto lines = lines_of(update.out);
  ASSERT_GE(lines.size(), 2u) << update.out;
  EXPECT_EQ(lines[lines.size() - 2], "下载完成（" +
                                         std::to_string(site_.books()[which].chapter_count) +
                                         " 章取自原有的下载）");
  EXPECT_EQ(bookspider::read_file(book), site_.book_text(which));

  std::filesystem::remove(reader_channels() / "demo.toml");
  const std::size_t requests = site_.requests();
  const ProcessResult gone = bookdownload({"--site", dead_site, "--dir", ".", "update", name});
  EXPECT_EQ(gone.exit_code, 2) << gone.out << gone.errors;
  EXPECT_NE(gone.errors.find("演示站"), npos) << gone.errors;
  EXPECT_EQ(site_.requests(), requests);
  EXPECT_EQ(bookspider::read_file(book), site_.book_text(which));
}

// check-channel on the demo site's channel, whole or with an expression
// that finds nothing: what each expression found, and the status.
struct CheckRow {
  const char* name;
  std::string_view wrong, right;  // rewritten in the channel file (nothing when empty)
  const char* title;
  int status;
  std::vector<std::string> said;  // each somewhere on standard output
};
void PrintTo(const CheckRow& row, std::ostream* out) { *out << row.name; }

class CheckChannel : public ChannelCommands, public testing::WithParamInterface<CheckRow> {};

TEST_P(CheckChannel, SaysWhatEachExpressionFound) {
  const CheckRow& row = GetParam();
  std::string channel = demo_channel("试站");
  if (!row.right.empty()) {
    const std::size_t at = channel.find(row.right);
    ASSERT_NE(at, npos) << row.right;
    channel.replace(at, row.right.size(), row.wrong);
  }
  write_text(root() / "try.toml", channel);
  const ProcessResult result = bookdownload({"--site", dead_site, "check-channel", "../try.toml", row.title});
  EXPECT_EQ(result.exit_code, row.status) << result.out << result.errors;
  for (std::string text : row.said) {
    if (text == "<chapters>") text = std::to_string(site_.books()[0].chapter_count) + " found: ";
    EXPECT_NE(result.out.find(text), npos) << text << "\n" << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, CheckChannel,
    testing::Values(
        CheckRow{"EveryExpressionFinds", "", "", "青云剑歌", 0,
                 {"[search] names = //td[@class=\"even\"]/a/text()", "1 found: 青云剑歌",
                  "[list] links = //dd/a/@href", "<chapters>", "[chapter] title = //h1/text()",
                  "every expression found what it needs"}},
        CheckRow{"ParagraphsFindNothing", R"('//div[@id="text"]/text()')",
                 R"('//div[@id="content"]/text()')", "青云剑歌", 1,
                 {"[chapter] paragraphs = //div[@id=\"text\"]/text()\n    found nothing",
                  "found nothing on "}},
        CheckRow{"NoHit", "", "", "无此书", 1, {"[search] links", "found nothing on "}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
