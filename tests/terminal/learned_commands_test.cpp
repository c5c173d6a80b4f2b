// Books read by their address with no channel file, through the real
// executable: `download BOOK_URL`, its update, `learn-channel` and
// check-channel on what it prints, and what is said when the pages do not
// show a book. The site is a loopback one built as the many small sites are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "command_line_fixture.h"
#include "demo_site.h"
#include "learning_site.h"
#include "loopback_server.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;
using cli_support::bookdownload;
using cli_support::CommandLine;
using cli_support::lines_of;
using testsite::ProcessResult;

constexpr std::size_t npos = std::string::npos;

// Several difficulties at once: GBK pages and a list of 12 chapters spread over two pages. Tests
// that share it compare the saved text with site.book_text(), so a lost list page or a wrong
// decoding shows up.
testsite::LearningSiteOptions two_page_gbk_site() {
  testsite::LearningSiteOptions options;
  options.gbk = true;
  options.list = testsite::ListLayout::dl_newest_inside;
  options.list_pages = 2;
  options.two_pages = true;
  options.chapters = 12;
  return options;
}

using LearnedCommands = CommandLine;

// The suite name is an alias of CommandLine, so these tests run with the plain fixture and each
// starts the site it needs.
TEST_F(LearnedCommands, DownloadOfAnAddressAloneReadsTheBookAndItsUpdateReadsItAgain) {
  const testsite::LearningSite site(two_page_gbk_site());
  const ProcessResult download = bookdownload({"--dir", "books", "download", site.book_url()});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  const auto folder = work() / "books" / utf8_path(site.book_name());
  EXPECT_EQ(read_file(folder / utf8_path(site.book_name() + ".txt")), site.book_text());
  const auto info = bookspider::read_book_info(folder);
  ASSERT_TRUE(info);
  // The whole record is compared. Its channel is "自动识别", the name written when the pages were
  // learned rather than read with a channel file; the address kept here is what lets a later
  // update do without one.
  EXPECT_EQ(*info, (bookspider::BookInfo{site.book_name(), site.author(), "自动识别",
                                          site.book_url(), ""}));

  // Its update, by name and address, by address alone, by name alone (the
  // record keeps the address) and with the shelf, learns the pages again
  // and has every chapter already.
  for (const std::vector<std::string>& update :
       {std::vector<std::string>{"--dir", "books", "update", site.book_name(), site.book_url()},
        std::vector<std::string>{"--dir", "books", "update", site.book_url()},
        std::vector<std::string>{"--dir", "books", "update", site.book_name()},
        std::vector<std::string>{"--dir", "books", "update", "--all"}}) {
    // Taken before each update, so that the count must grow: an update that answered from the disk
    // alone, without asking the site, would fail.
    const std::size_t asked = site.requests();
    const ProcessResult updated = bookdownload(update);
    // Each argument list has at least four entries, so update[3], the first word after "update",
    // is there to name the failing case. The size tells the first form, with five, from the
    // others.
    EXPECT_EQ(updated.exit_code, 0) << update[2] << update.size() << updated.out << updated.errors;
    EXPECT_GT(site.requests(), asked) << update[3];
    // Equal to the full text again, so no chapter was appended twice or dropped by any of the four
    // updates, which run one after another on the same folder.
    EXPECT_EQ(read_file(folder / utf8_path(site.book_name() + ".txt")), site.book_text());
    EXPECT_EQ(bookspider::read_book_info(folder), info) << update[3];
  }
}

// The built-in site's own pages, asked for by address with no --site that
// names them, are read with no channel: the book folder holds what the
// built-in channel writes, its record naming the learned channel instead.
TEST_F(LearnedCommands, TheBuiltInSitesPagesReadWithNoChannelGiveTheBuiltInChannelsBook) {
  testsite::DemoSite site;
  // Started before its addresses are asked for, since both downloads below use them.
  site.start();
  constexpr std::size_t index = 0;
  const std::string url = site.book_url(index);
  const std::string name = site.books()[index].name;
  // With --site the address belongs to the built-in channel; the second run leaves the option out,
  // so the same address has to be learned. Separate --dir folders keep the two results apart for
  // the comparison.
  const ProcessResult built_in =
      bookdownload({"--site", site.base_url(), "--dir", "built-in", "download", url});
  ASSERT_EQ(built_in.exit_code, 0) << built_in.out << built_in.errors;
  const ProcessResult learned = bookdownload({"--dir", "learned", "download", url});
  ASSERT_EQ(learned.exit_code, 0) << learned.out << learned.errors;

  auto by_built_in = snapshot(work() / "built-in");
  auto by_learning = snapshot(work() / "learned");
  // Checked against the site's own text first, so that two equally wrong books cannot pass by
  // agreeing with each other.
  EXPECT_EQ(by_built_in.at(name + "/" + name + ".txt"), site.book_text(index));
  const std::string record = name + "/book.toml";
  ASSERT_EQ(by_learning.count(record), 1u);
  EXPECT_NE(by_learning.at(record).find("channel = '自动识别'"), npos) << by_learning.at(record);
  const std::size_t channel = by_built_in.at(record).find("channel = '笔趣阁'");
  ASSERT_NE(channel, npos) << by_built_in.at(record);
  // replace() counts bytes, not characters, hence the size of the literal: "channel = '笔趣阁'" is 21
  // bytes in UTF-8, as each of its three Chinese characters takes three. Once the name is swapped,
  // the two snapshots must match in every file.
  by_built_in.at(record).replace(channel, std::string_view("channel = '笔趣阁'").size(),
                                 "channel = '自动识别'");
  EXPECT_EQ(by_learning, by_built_in);
}

TEST_F(LearnedCommands, LearnChannelPrintsAFileThatCheckChannelPassesAndThatReadsTheSameBook) {
  const testsite::LearningSite site(two_page_gbk_site());
  const ProcessResult learned = bookdownload({"learn-channel", site.book_url()});
  ASSERT_EQ(learned.exit_code, 0) << learned.errors;
  // The learned line is a regular expression: dots and the hyphen of the address are escaped, and
  // ^ and $ tie it to a whole line. The single quotes are TOML literal strings, which keep the
  // backslashes as they are.
  EXPECT_NE(learned.out.find("drop_lines = [\n  '^天才一秒记住本站地址：www\\.learn\\-site\\.test$'"), npos)
      << learned.out;
  // Standard output is saved untouched, so anything printed there besides the channel would break
  // the two commands that read the file.
  write_text(work() / "learned.toml", learned.out);

  const ProcessResult check = bookdownload({"check-channel", "learned.toml", site.book_url()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.errors;
  EXPECT_NE(check.out.find("every expression found what it needs"), npos) << check.out;

  // A title is given along with the address, and the folder and file are named after it, "书", not
  // after the site's own name for the book. The text is still the same.
  const ProcessResult download = bookdownload(
      {"--dir", "books", "--channel", "learned.toml", "download", "书", site.book_url()});
  ASSERT_EQ(download.exit_code, 0) << download.errors;
  EXPECT_EQ(read_file(work() / "books" / utf8_path("书") / utf8_path("书.txt")), site.book_text());
}

TEST_F(LearnedCommands, AnAddressUnderAKnownChannelIsReadWithThatChannel) {
  const testsite::LearningSite site(two_page_gbk_site());
  std::filesystem::create_directories(reader_channels());
  write_text(reader_channels() / "learning.toml", site.channel_file());
  const ProcessResult download = bookdownload({"--dir", "books", "download", site.book_url()});
  ASSERT_EQ(download.exit_code, 0) << download.errors;
  const auto info = bookspider::read_book_info(work() / "books" / utf8_path(site.book_name()));
  ASSERT_TRUE(info);
  // The name tells which way was taken: a learned book would be recorded as "自动识别".
  EXPECT_EQ(info->channel, "学习书屋");
  EXPECT_EQ(info->author, site.author());
}

struct SearchSite {
  // Used as the end of the test's name, so letters and digits only, and different in each row.
  const char* name;
  testsite::SearchLayout layout;
  bool gbk;
};

class LearnedSearchCommands : public CommandLine, public testing::WithParamInterface<SearchSite> {};

// learn-channel BOOK_URL TITLE: the file's [search] passes check-channel,
// finds the book by its title (name, author, address) and downloads the
// book its hand-written channel downloads, byte for byte.
TEST_P(LearnedSearchCommands, TheLearnedSearchFindsAndDownloadsTheBookByItsTitle) {
  testsite::LearningSiteOptions options;
  options.search = GetParam().layout;
  options.gbk = GetParam().gbk;
  options.chapters = 5;
  options.threads = 4;
  const testsite::LearningSite site(options);
  const std::string& title = site.book_name();
  // The title after the address is what asks for a [search] section; the tests that leave it out
  // get a file for reading by address.
  const ProcessResult learned = bookdownload({"learn-channel", site.book_url(), title});
  ASSERT_EQ(learned.exit_code, 0) << learned.errors;
  // Nothing on standard error when the search was learned; a file without [search] comes with its
  // reason there.
  EXPECT_EQ(learned.errors, "");
  EXPECT_NE(learned.out.find("\n[search]\n"), npos) << learned.out;
  write_text(work() / "learned.toml", learned.out);
  write_text(work() / "hand.toml", site.channel_file());

  // Checked by title, not by address, so the check has to go through the learned [search] first.
  const ProcessResult check = bookdownload({"check-channel", "learned.toml", title});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.errors;
  EXPECT_NE(check.out.find("every expression found what it needs"), npos) << check.out;

  const ProcessResult search = bookdownload({"--channel", "learned.toml", "search", title});
  ASSERT_EQ(search.exit_code, 0) << search.errors;
  const std::vector<std::string> lines = lines_of(search.out);
  // The tab after the title makes the whole first column match, so a book whose name merely begins
  // with this title is not taken for it.
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& hit) {
    return hit.starts_with(title + '\t');
  });
  ASSERT_NE(line, lines.end()) << search.out;
  EXPECT_NE(line->find('\t' + site.author() + '\t'), npos) << *line;
  // The address is the last column, so the line must end with it; the tab in front rules out a
  // longer value that only ends the same way.
  EXPECT_TRUE(line->ends_with('\t' + site.book_url())) << *line;

  // One word serves as both the books folder and the stem of the channel file: "hand" reads
  // hand.toml and fills hand/. Both runs find the book by title alone.
  for (const char* channel : {"hand", "learned"}) {
    const ProcessResult download = bookdownload(
        {"--dir", channel, "--channel", std::string(channel) + ".toml", "download", title});
    ASSERT_EQ(download.exit_code, 0) << channel << download.errors;
  }
  const auto book = utf8_path(title) / utf8_path(title + ".txt");
  EXPECT_EQ(read_file(work() / "learned" / book), read_file(work() / "hand" / book));
  EXPECT_EQ(read_file(work() / "learned" / book), site.book_text());
}

// One row for each way a site answers a search, with GBK only in the second, where the title has
// to be sent in that encoding too.
INSTANTIATE_TEST_SUITE_P(
    Sites, LearnedSearchCommands,
    testing::Values(SearchSite{"GetFormHitsInATable", testsite::SearchLayout::get_table, false},
                    SearchSite{"GbkPostFormOnTheHomePage", testsite::SearchLayout::post_list_home, true},
                    SearchSite{"SearchSentToTheBook", testsite::SearchLayout::straight_to_book, false}),
    [](const testing::TestParamInfo<SearchSite>& info) { return std::string(info.param.name); });

// A site with no search form: the file comes all the same, without
// [search], with status 3 and the reason on standard error; it reads the
// book by its address.
TEST_F(LearnedCommands, WithoutASearchFormTheFileHasNoSearchAndSaysWhy) {
  testsite::LearningSiteOptions options;
  options.chapters = 5;
  options.threads = 4;
  const testsite::LearningSite site(options);
  const ProcessResult learned = bookdownload({"learn-channel", site.book_url(), site.book_name()});
  // Status 3 sets this apart from both success and failure: the file on standard output is usable,
  // but lacks a part that was asked for.
  EXPECT_EQ(learned.exit_code, 3);
  EXPECT_EQ(learned.out.find("[search]\n"), npos) << learned.out;
  EXPECT_NE(learned.out.find("\n[list]\n"), npos) << learned.out;
  EXPECT_NE(learned.errors.find("the file has no [search]: neither the book's page nor the home page"),
            npos)
      << learned.errors;
  write_text(work() / "learned.toml", learned.out);
  // Checked by address, since without [search] a title could not be looked up.
  const ProcessResult check = bookdownload({"check-channel", "learned.toml", site.book_url()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.errors;
}

// Pages that show no book: what could not be decided is said, nothing is
// written, and learn-channel is suggested.
TEST_F(LearnedCommands, PagesThatShowNoBookWriteNothingAndSaySo) {
  testsite::LoopbackServer server;
  // The page has a heading that could pass for a title, but its only links lead to the home page
  // and a ranking, so there is nothing to take as a chapter list.
  server.server().Get("/book/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body><h1>书</h1><a href=\"/\">首页</a><a href=\"/top/\">排行</a>"
                         "</body></html>", "text/html; charset=utf-8");
  });
  server.start();
  const std::string url = server.base_url() + "book/";
  const ProcessResult download = bookdownload({"--dir", "books", "download", url});
  EXPECT_EQ(download.exit_code, 1);
  EXPECT_NE(download.errors.find("no chapter list found"), npos) << download.errors;
  // The suggestion must carry the full address, ready to be run as it stands.
  EXPECT_NE(download.errors.find("bookdownload learn-channel " + url), npos) << download.errors;
  // "书" is the page's heading, the name the book folder would have had.
  EXPECT_FALSE(std::filesystem::exists(work() / "books" / utf8_path("书")));

  const ProcessResult learn = bookdownload({"learn-channel", url});
  EXPECT_EQ(learn.exit_code, 1);
  // Empty, so output redirected to a file never leaves half a channel behind; the reason goes to
  // standard error.
  EXPECT_EQ(learn.out, "");
  EXPECT_NE(learn.errors.find("no chapter list found"), npos) << learn.errors;
}

}  // namespace
