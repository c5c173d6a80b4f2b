// import-sources through the real executable: what it says, the channel
// files it writes where `channels` finds them, a reader's own file left as
// it is, a second import that changes nothing, and files it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "book_source_samples.h"
#include "bookspider/store/files.h"
#include "command_line_fixture.h"

namespace {

using cli_support::bookdownload;
using cli_support::CommandLine;
using cli_support::lines_of;
using testsite::ProcessResult;

// Loopback, port 1: `channels` gets this as its --site, so the listing does not depend on a public
// site or on a server started by the test.
constexpr const char* dead_site = "http://127.0.0.1:1/";
constexpr std::size_t npos = std::string::npos;

// The sources of the sample files, in one array: two channels, four refused.
std::string sources_file() {
  std::string all;
  for (const std::string_view sample : {xpath_source_json, chained_source_json, refused_sources_json}) {
    const std::string text(sample);
    // Keeps what lies between the first '[' and the last ']', so arrays nested in a source
    // survive. For "[{a},{b}]" the brackets stand at 0 and 8: seven characters from position 1,
    // "{a},{b}".
    const std::string inside = text.substr(text.find('[') + 1, text.rfind(']') - text.find('[') - 1);
    // The comma goes before every sample but the first, as JSON allows none at the start of an
    // array.
    all += (all.empty() ? "" : ",") + inside;
  }
  return "[" + all + "]";
}

// Every file of `folder` with its content, by name.
std::map<std::string, std::string> files_of(const std::filesystem::path& folder) {
  // Sorted by name, so the unspecified order of a directory walk cannot matter and two results
  // compare with ==. The walk does not go into subfolders, and it throws if `folder` does not
  // exist, which fails the test.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[bookspider::path_text(entry.path().filename())] = bookspider::read_file(entry.path());
  }
  return files;
}

class ImportSources : public CommandLine {
 protected:
  // The base comes first: it sets up the folders and the environment the child process inherits.
  // The tests then name sources.json by its bare name, relative to the working folder.
  void SetUp() override {
    CommandLine::SetUp();
    write_text(work() / "sources.json", sources_file());
  }
};

TEST_F(ImportSources, WritesTheChannelsTheReadersFolderListsAndSaysWhyTheOthersCannotBe) {
  const ProcessResult result = bookdownload({"import-sources", "sources.json"});
  // Refused sources do not make the import fail: status 0 although four of the six are turned
  // down.
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const auto lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "导入 2 个书源，4 个无法导入");
  for (const char* said : {"脚本站: JavaScript", "接口站: ruleSearch.bookList: a JSONPath rule", "听书站: not a source of text",
                           "空壳站: no search address"}) {
    EXPECT_NE(result.out.find(said), npos) << said << "\n" << result.out;
  }
  EXPECT_EQ(files_of(reader_channels()).size(), 2u);

  // A second process, so the channels can only come from the files the import left on disk.
  const ProcessResult listed = bookdownload({"--site", dead_site, "channels"});
  ASSERT_EQ(listed.exit_code, 0) << listed.errors;
  EXPECT_EQ(listed.errors, "");
  const auto channels = lines_of(listed.out);
  ASSERT_EQ(channels.size(), 3u) << listed.out;
  EXPECT_TRUE(channels[1].starts_with("样例·XPath\thttp://127.0.0.1:1/\t")) << channels[1];
  EXPECT_TRUE(channels[2].starts_with("样例·链式\thttp://127.0.0.1:1/\t")) << channels[2];
}

TEST_F(ImportSources, NeverWritesOverAReadersFileAndASecondImportChangesNothing) {
  std::filesystem::create_directories(reader_channels());
  // Same channel name and, below, the same file name as one of the samples, so the import has to
  // avoid both.
  const std::string own = "# The reader's own.\nname = \"样例·XPath\"\nroot = \"http://127.0.0.1:1/\"\n";
  write_text(reader_channels() / bookspider::utf8_path("样例·XPath.toml"), own);

  const ProcessResult first = bookdownload({"import-sources", "sources.json"});
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  const auto after_first = files_of(reader_channels());
  // The reader's file and the two imported ones. The clashing channel gets a suffix twice: "-2" in
  // its file name, " 2" in its `name`.
  ASSERT_EQ(after_first.size(), 3u);
  EXPECT_EQ(after_first.at("样例·XPath.toml"), own);
  ASSERT_TRUE(after_first.contains("样例·XPath-2.toml"));
  EXPECT_NE(after_first.at("样例·XPath-2.toml").find("name = '样例·XPath 2'"), npos);

  const ProcessResult second = bookdownload({"import-sources", "sources.json"});
  ASSERT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(lines_of(second.out)[0], "导入 2 个书源，4 个无法导入");
  EXPECT_NE(second.out.find("样例·XPath-2.toml (已有，未改)"), npos) << second.out;
  // Compares names and contents: a further "-3" copy would fail here as surely as a rewritten
  // file.
  EXPECT_EQ(files_of(reader_channels()), after_first);
}

TEST_F(ImportSources, IntoAFolderOfTheReadersChoice) {
  const ProcessResult result = bookdownload({"import-sources", "sources.json", "--into", "mine"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(files_of(work() / "mine").size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(reader_channels()));
}

// What cannot be read is said, and nothing is written.
struct RefusedRow {
  // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  std::string file_text;  // written as given.json; empty: no file
  std::vector<std::string> arguments;
  int status;
  const char* said;
};
// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of RefusedRow;
// otherwise a failure would show the row as raw bytes.
void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class RefusedImport : public CommandLine, public testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedImport, SaysWhatIsWrongAndWritesNothing) {
  // Rows with no text leave given.json absent, which is the very case "Missing" tests.
  if (!GetParam().file_text.empty()) write_text(work() / "given.json", GetParam().file_text);
  const ProcessResult result = bookdownload(GetParam().arguments);
  EXPECT_EQ(result.exit_code, GetParam().status) << result.out << result.errors;
  EXPECT_NE(result.errors.find(GetParam().said), npos) << result.errors;
  EXPECT_FALSE(std::filesystem::exists(reader_channels()));
}

// Status 1 is for a file that cannot be used, 2 for a wrong command line. In "NotJson" column 23
// is the '}' right after the trailing comma; "42" is valid JSON but holds no sources.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedImport,
    testing::Values(
        RefusedRow{"NotJson", "[{\"bookSourceName\": 1,}]", {"import-sources", "given.json"}, 1,
                   "given.json:1:23: not JSON"},
        RefusedRow{"NotSources", "42", {"import-sources", "given.json"}, 1, "not a file of book sources"},
        RefusedRow{"Missing", "", {"import-sources", "given.json"}, 1, "cannot be read"},
        RefusedRow{"IntoForAnotherCommand", "", {"--into", "x", "search", "书"}, 2,
                   "--into is for import-sources"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
