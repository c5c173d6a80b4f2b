// The program's commands through the real executable, as a script or a
// reader's terminal runs them: a child process with no display, its standard
// output and error, its exit status, and the files it leaves. Where the
// program's own deadlines would take minutes, the commands run in the test's
// process with shorter ones.
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "child_process.h"
#include "command_line_fixture.h"
#include "demo_site.h"
#include "loopback_server.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

using cli_support::bookdownload;
using cli_support::CommandLine;
using cli_support::hit_line;
using cli_support::lines_of;
using testsite::ProcessResult;

class DemoSiteCommands : public CommandLine {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    site_.start();
  }
  testsite::DemoSite site_;
};

TEST_F(DemoSiteCommands, SearchPrintsEveryHitAsOneLineOfTheTablesColumns) {
  const ProcessResult result = bookdownload({"--site", site_.base_url(), "search", "青云"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // The demo site's books 0, 3 and 5 have 青云 in their names, in that order on its page.
  EXPECT_EQ(lines_of(result.out), (std::vector<std::string>{hit_line(site_.hit(0)),
                                                             hit_line(site_.hit(3)),
                                                             hit_line(site_.hit(5))}));
  // The search wrote nothing: no folder in the working directory.
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

TEST_F(DemoSiteCommands, SearchWithoutHitsPrintsNoLineAndSaysSoOnStandardError) {
  const ProcessResult result = bookdownload({"--site", site_.base_url(), "search", "无此书"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.errors.find("无此书"), std::string::npos) << result.errors;
}

// A download by the name and link search printed, and by a title that names
// one hit: both write the book the site serves, byte for byte.
struct WholeBookRow {
  const char* name;
  std::size_t book;
  bool by_title;
};
void PrintTo(const WholeBookRow& row, std::ostream* out) { *out << row.name; }

class WholeBook : public DemoSiteCommands, public testing::WithParamInterface<WholeBookRow> {};

TEST_P(WholeBook, WritesTheBookAndEndsWithStatusZero) {
  const WholeBookRow& row = GetParam();
  const std::string name = site_.books()[row.book].name;
  std::vector<std::string> arguments{"--site", site_.base_url(), "--dir", ".", "download", name};
  if (!row.by_title) arguments.push_back(site_.book_url(row.book));
  const ProcessResult result = bookdownload(arguments);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.errors;

  const auto book = work() / std::filesystem::u8path(name) / std::filesystem::u8path(name + ".txt");
  ASSERT_TRUE(std::filesystem::exists(book)) << result.out;
  EXPECT_EQ(bookspider::read_file(book), site_.book_text(row.book));
  // Into a pipe, progress comes as plain lines; the window's box closes the output.
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines.front(), "正在读取章节列表…");
  EXPECT_EQ(lines[lines.size() - 2], "下载完成");
  EXPECT_EQ(lines.back(), "书籍文件：" + book.string());
}

INSTANTIATE_TEST_SUITE_P(Download, WholeBook,
                         testing::Values(WholeBookRow{"ByNameAndLink", 2, false},
                                         WholeBookRow{"ByTitle", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An update after a whole download takes every chapter from it: the book
// is the same, and the outcome says how many chapters came from the earlier download.
TEST_F(DemoSiteCommands, UpdateAfterADownloadTakesEveryChapterFromIt) {
  const std::size_t which = 2;
  const std::string name = site_.books()[which].name;
  const std::vector<std::string> book_arguments{name, site_.book_url(which)};
  std::vector<std::string> download{"--site", site_.base_url(), "--dir", ".", "download"};
  download.insert(download.end(), book_arguments.begin(), book_arguments.end());
  ASSERT_EQ(bookdownload(download).exit_code, 0);

  std::vector<std::string> update{"--site", site_.base_url(), "--dir", ".", "update"};
  update.insert(update.end(), book_arguments.begin(), book_arguments.end());
  const ProcessResult result = bookdownload(update);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.errors;
  const auto book = work() / std::filesystem::u8path(name) / std::filesystem::u8path(name + ".txt");
  EXPECT_EQ(bookspider::read_file(book), site_.book_text(which));
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  const std::size_t chapters = site_.books()[which].chapter_count;
  EXPECT_EQ(lines[lines.size() - 2],
            "下载完成（" + std::to_string(chapters) + " 章取自原有的下载）");
}

// A title that is the name of no hit, or of several, downloads nothing and
// tells the reader how to choose.
TEST_F(DemoSiteCommands, DownloadByATitleThatNamesNoSingleHitListsTheHitsAndWritesNothing) {
  const ProcessResult result = bookdownload({"--site", site_.base_url(), "--dir", ".", "download", "青云"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.errors.find("bookdownload download NAME BOOK_URL"), std::string::npos)
      << result.errors;
  for (const std::size_t book : {0u, 3u, 5u}) {
    EXPECT_NE(result.errors.find(hit_line(site_.hit(book))), std::string::npos) << result.errors;
  }
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

// A book whose folder another run holds, or whose name is a folder of the
// reader's own: the program writes nothing there and says so with a status
// of its own.
TEST_F(CommandLine, BookFolderThatIsNotTheRunsToHaveEndsWithItsOwnStatus) {
  const auto chapters = realistic_chapters(3, 300);
  BookSite site(chapters);
  const auto folder = work() / bookspider::utf8_path("测试之书");
  std::filesystem::create_directories(folder);
  const auto download = [&] {
    return bookdownload(
        {"--site", site.base_url(), "--dir", ".", "download", "测试之书", site.book_url()});
  };
  {
    const auto held = bookspider::FolderLock::try_take(folder / "download.lock");
    ASSERT_TRUE(held);
    const ProcessResult busy = download();
    EXPECT_EQ(busy.exit_code, 5) << busy.out << busy.errors;
    EXPECT_EQ(lines_of(busy.out).back(), "这本书正在下载");
  }
  write_text(folder / "photo.jpg", "the reader's own");
  const ProcessResult not_ours = download();
  EXPECT_EQ(not_ours.exit_code, 6) << not_ours.out << not_ours.errors;
  EXPECT_EQ(lines_of(not_ours.out).back(),
            "未下载：文件夹“测试之书”里有不是本程序写入的文件，没有改动它");
  const std::map<std::string, std::string> untouched = {{"photo.jpg", "the reader's own"}};
  EXPECT_EQ(snapshot(folder), untouched);
  EXPECT_EQ(site.attempts(0), 0);
}

// How a run that did not get every chapter ends the program.
TEST_F(CommandLine, ChaptersMissingFromTheBookEndWithStatusThree) {
  const int lost = 1;
  const auto chapters = realistic_chapters(3, 300);
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != lost) return false;
    response.status = 404;
    return true;
  });
  // Four retry passes after pauses of 1, 2, 4 and 8 s: about 15 s.
  const ProcessResult result = bookdownload(
      {"--site", site.base_url(), "--dir", ".", "download", "测试之书", site.book_url()},
      std::chrono::seconds(60));
  EXPECT_EQ(result.exit_code, 3) << result.out << result.errors;
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "下载完成，但有 1 章下载失败");
  EXPECT_NE(result.errors.find("missing chapter 1: " + site.chapter_url(lost)), std::string::npos)
      << result.errors;
  const auto book = work() / std::filesystem::u8path("测试之书/测试之书.txt");
  EXPECT_EQ(bookspider::read_file(book), book_text({chapters[0], chapters[2]}));
}

TEST_F(CommandLine, AChapterListThatFailsWritesNoBookAndEndsWithStatusFour) {
  BookSite site(realistic_chapters(3, 300));
  site.replace_chapter_list("<html><body>gone</body></html>", 404);
  const ProcessResult result =
      bookdownload({"--site", site.base_url(), "--dir", ".", "download", "测试之书", site.book_url()});
  EXPECT_EQ(result.exit_code, 4) << result.out << result.errors;
  EXPECT_EQ(lines_of(result.out).back(), "下载失败：无法获取章节列表");
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

// Ctrl+C, as the terminal sends it (SIGINT, here from timeout(1) after 1.5 s),
// stops the run as the window's "退出" does: the whole chapter files stay in
// cache/, no book file is written.
TEST_F(DemoSiteCommands, CtrlCStopsTheDownloadAndWritesNoBook) {
  // 40 chapters, 8 answered at a time after 400 ms each: the run cannot end
  // within 2 s, so the signal comes in the middle of it.
  site_.set_answer_delay(std::chrono::milliseconds(400));
  const std::size_t book = 5;
  const std::string name = site_.books()[book].name;
  const std::string timeout = testsite::find_program("timeout");
  ASSERT_FALSE(timeout.empty()) << "timeout(1) is not on PATH";
  const ProcessResult result = testsite::run_process(
      {timeout, "--foreground", "--preserve-status", "--signal=INT", "1.5", BOOKDOWNLOAD_PROGRAM, "--site",
       site_.base_url(), "--dir", ".", "download", name, site_.book_url(book)});
  EXPECT_EQ(result.exit_code, 4) << result.out << result.errors;
  const auto lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("下载已停止：已下载 ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find(" / 40 章，未生成书籍文件"), std::string::npos) << lines.back();
  const auto folder = work() / std::filesystem::u8path(name);
  EXPECT_FALSE(std::filesystem::exists(folder / std::filesystem::u8path(name + ".txt")));
  // Every chapter file kept is whole: its chapter as the book would hold it,
  // but for the line break the merge puts between chapters. The first
  // chapters are written within a second, so some are kept.
  ASSERT_TRUE(std::filesystem::exists(folder / "cache")) << result.out << result.errors;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "cache")) {
    if (entry.path().filename() == "addresses.tsv") continue;  // which address each came from
    const std::size_t number = std::stoul(entry.path().stem().string());
    EXPECT_EQ(bookspider::read_file(entry.path()) + "\n", site_.chapter_text(book, number))
        << entry.path();
  }
}

// Ctrl+C while the chapter list waits for a site that asked for time: the
// run stopped, it did not fail.
TEST_F(CommandLine, CtrlCWhileTheSiteAsksToWaitForTheListSaysTheDownloadStopped) {
  testsite::LoopbackServer site;
  site.server().Get("/book/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 429;
    response.set_header("Retry-After", "30");
    response.set_content("<html><body>slow down</body></html>", "text/html");
  });
  site.start();
  const std::string timeout = testsite::find_program("timeout");
  ASSERT_FALSE(timeout.empty()) << "timeout(1) is not on PATH";
  // In the foreground, timeout signals the program alone, and once: sent to
  // its whole group as well, the second Ctrl+C would quit at once.
  const ProcessResult result = testsite::run_process(
      {timeout, "--foreground", "--preserve-status", "--signal=INT", "1.5", BOOKDOWNLOAD_PROGRAM,
       "--site", site.base_url(), "--dir", ".", "download", "测试之书", site.base_url() + "book/"});
  EXPECT_EQ(result.exit_code, 4) << result.out << result.errors;
  const auto lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "下载已停止：未生成书籍文件");
  EXPECT_EQ(result.errors.find("error:"), std::string::npos) << result.errors;
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

TEST_F(CommandLine, ASiteThatCannotBeReachedEndsASearchWithStatusOne) {
  // Port 1 on the loopback address: nothing listens there, the connection is refused at once.
  const ProcessResult result = bookdownload({"--site", "http://127.0.0.1:1/", "search", "青云"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.errors.find("127.0.0.1:1"), std::string::npos) << result.errors;
  // A failure of normal work: what the reader can do, and no stack trace,
  // which is for faults of the program itself.
  EXPECT_NE(result.errors.find("检查网络连接后再试"), std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find("stack trace"), std::string::npos) << result.errors;
}

// A search page the site answers with an error and no hits is a failed
// search, not a title the site lacks: search and download by title end with
// status 1 and say what the site answered.
class FailingSearchPage : public CommandLine {
 protected:
  void serve_search_status(int status) {
    site_.server().Post("/" + std::string(bookspider::search_path),
                        [status](const httplib::Request&, httplib::Response& response) {
                          response.status = status;
                          response.set_content("<html><body>error</body></html>", "text/html");
                        });
    site_.start();
  }
  testsite::LoopbackServer site_;
};

TEST_F(FailingSearchPage, ProgramEndsSearchAndDownloadByTitleWithStatusOne) {
  serve_search_status(404);
  for (const char* command : {"search", "download"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments{"--site", site_.base_url(), command, "书"};
    if (command == std::string_view("download")) arguments.insert(arguments.begin() + 2, {"--dir", "."});
    const ProcessResult result = bookdownload(arguments);
    EXPECT_EQ(result.exit_code, 1) << result.errors;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.errors.find("answered 404"), std::string::npos) << result.errors;
  }
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

// Hits are the site's text: a control sequence in a book's name, chapter or
// author (CSI as one C1 character, a direction override or isolate) reaches
// the terminal as U+FFFD, never as something it would act on.
TEST_F(FailingSearchPage, HitsReachTheTerminalWithoutControlCharacters) {
  const testsite::SearchHit hit{"书\u009B2J\u202E名", "/book/1/", "第一章\u2066", "作\u0085者",
                                "2024"};
  site_.server().Post("/" + std::string(bookspider::search_path),
                      [&](const httplib::Request&, httplib::Response& response) {
                        response.set_content(testsite::search_page({hit}),
                                             "text/html; charset=utf-8");
                      });
  site_.start();
  const ProcessResult result = bookdownload({"--site", site_.base_url(), "search", "书"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  const std::string r = "\uFFFD";
  EXPECT_EQ(result.out.substr(0, result.out.find('\t', result.out.find('\t') + 1)),
            "书" + r + "2J" + r + "名\t第一章" + r)
      << result.out;
  EXPECT_NE(result.out.find("\t作" + r + "者\t"), std::string::npos) << result.out;
  for (const char* control : {"\u009B", "\u202E", "\u2066", "\u0085"}) {
    EXPECT_EQ(result.out.find(control), std::string::npos) << result.out;
  }
}

struct FailedSearchRow {
  const char* name;
  int status;
};
void PrintTo(const FailedSearchRow& row, std::ostream* out) { *out << row.name; }

class FailedSearch : public FailingSearchPage,
                     public testing::WithParamInterface<FailedSearchRow> {};

// The commands in the test's process: a refused search is asked again until
// its deadline, two minutes in the program, two seconds here.
TEST_P(FailedSearch, SearchAndDownloadByTitleReturnStatusOne) {
  const int status = GetParam().status;
  serve_search_status(status);
  bookspider::Limits limits;
  limits.request_timeout = std::chrono::seconds(2);
  bookspider::BiQuGe site(site_.base_url(), limits);
  const std::pair<const char*, int (*)(bookdownload::CommandContext&, const QStringList&)>
      commands[] = {{"search", &bookdownload::search_command},
                    {"download", &bookdownload::download_command}};
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    std::ostringstream out, errors;
    bookdownload::CommandContext context{site, out, errors, false};
    EXPECT_EQ(command(context, {QStringLiteral("书")}), bookdownload::exit_error);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(errors.str().find("answered " + std::to_string(status)), std::string::npos)
        << errors.str();
  }
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FailedSearch,
                         testing::Values(FailedSearchRow{"NotFound", 404},
                                         FailedSearchRow{"TooManyRequests", 429},
                                         FailedSearchRow{"Unavailable", 503}),
                         [](const auto& info) { return std::string(info.param.name); });

// A site that turns a search away as too soon after another: the terminal
// says how long the site asked to wait, on standard error, and the search
// is asked once more; refused again, it ends with status 1 saying so.
TEST_F(FailingSearchPage, ASearchTheSiteMakesWaitSaysSoAndIsAskedOnceMore) {
  std::atomic<int> searches{0};
  std::atomic<bool> always_refuses{false};
  site_.server().Post("/" + std::string(bookspider::search_path),
                      [&](const httplib::Request&, httplib::Response& response) {
                        if (++searches == 1 || always_refuses) {
                          response.set_content(
                              "<html><body>对不起，两次搜索的间隔时间不得少于 1 秒</body></html>",
                              "text/html; charset=utf-8");
                          return;
                        }
                        response.set_content(
                            testsite::search_page({{"青云志", "/book/1/", "第一章", "萧鼎", "2024"}}),
                            "text/html; charset=utf-8");
                      });
  site_.start();
  const std::string told = "搜索太频繁，网站要求等待 1 秒后再搜索…\n";

  const ProcessResult answered = bookdownload({"--site", site_.base_url(), "search", "青云"});
  EXPECT_EQ(answered.exit_code, 0) << answered.errors;
  EXPECT_TRUE(answered.out.starts_with("青云志\t第一章\t萧鼎\t")) << answered.out;
  EXPECT_EQ(answered.errors, told);
  EXPECT_EQ(searches.exchange(0), 2);

  always_refuses = true;
  const ProcessResult refused = bookdownload({"--site", site_.base_url(), "search", "青云"});
  EXPECT_EQ(refused.exit_code, 1) << refused.errors;
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.errors.starts_with(told)) << refused.errors;
  EXPECT_NE(refused.errors.find("refused the search again after the 1 s it asked to wait"),
            std::string::npos)
      << refused.errors;
  EXPECT_EQ(searches.load(), 2);
}

// A wrong command line runs nothing and points to --help.
class BadArguments : public CommandLine,
                     public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadArguments, EndWithStatusTwoAndPointToHelp) {
  const ProcessResult result = bookdownload(GetParam());
  EXPECT_EQ(result.exit_code, 2) << result.out << result.errors;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.errors.find("bookdownload --help"), std::string::npos) << result.errors;
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadArguments,
    testing::Values(std::vector<std::string>{"fetch", "青云"}, std::vector<std::string>{"search"},
                    std::vector<std::string>{"search", "青云", "剑歌"},
                    std::vector<std::string>{"download"},
                    std::vector<std::string>{"download", "a", "http://127.0.0.1:1/book/", "more"},
                    std::vector<std::string>{"--frobnicate", "search", "青云"},
                    std::vector<std::string>{"--site", "127.0.0.1:1", "search", "青云"},
                    std::vector<std::string>{"--site"},
                    std::vector<std::string>{"update", "--all", "青云剑歌"},
                    std::vector<std::string>{"search", "--all", "青云"},
                    std::vector<std::string>{"--channel", "笔趣阁", "update", "--all"},
                    std::vector<std::string>{"--format", "pdf", "download", "a", "http://127.0.0.1:1/book/"},
                    std::vector<std::string>{"--format", "epub", "shelf"},
                    std::vector<std::string>{"--dir", ".", "search", "青云"},
                    std::vector<std::string>{"convert", "青云剑歌"}));

TEST_F(CommandLine, VersionIsTheBuildsVersion) {
  const ProcessResult result = bookdownload({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string("bookdownload ") + EXPECTED_VERSION + "\n");
}

TEST_F(CommandLine, HelpListsTheCommandsAndTheExitStatuses) {
  const ProcessResult result = bookdownload({"--help"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  for (const char* text :
       {"search TITLE", "download NAME BOOK_URL | TITLE", "--site <URL>", "--channel <NAME|FILE>",
        "channels\n", "check-channel FILE TITLE", "update --all\n", "shelf\n",
        "convert NAME s2t|s2twp|s2hk|t2s|none", "--dir <DIR>", "--format <txt|epub|both>",
        "130, 1, 4, 5, 6, 7, 3", "3  the book was written, but some chapters are missing",
        "7  the chapter list has fewer chapters than the book holds", "--allow-fewer",
        "DIR/NAME（AUTHOR）"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
  }
  // Where books go without --dir: 小说 in the documents folder.
  EXPECT_NE(result.out.find(default_books().string()), std::string::npos) << result.out;
}

}  // namespace
