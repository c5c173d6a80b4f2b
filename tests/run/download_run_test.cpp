// Whole runs of start() against a loopback site: the book byte for byte, the
// cache files it leaves, the progress line, and an earlier download of the
// same book replaced or, when the site fails, kept.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <numeric>
#include <string>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/pages/line_endings.h"
#include "captured_run.h"
#include "finished_download.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

// The cache file of a chapter: its book text without the final line break.
std::string cache_text(const SiteChapter& chapter) {
  std::string text = book_text({chapter});
  text.resize(text.size() - bookspider::host_line_ending.size());
  return text;
}

// An earlier download of 书, with a file of the reader's beside the book folder.
void write_earlier_download(const std::filesystem::path& work) {
  std::filesystem::create_directories(work / bookspider::utf8_path("书") / "cache");
  std::filesystem::create_directories(work / bookspider::utf8_path("书") / "notes");
  write_text(work / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt"), "旧书\n");
  write_text(work / bookspider::utf8_path("书") / "cache" / "0000.txt", "旧的第一章");
  write_text(work / bookspider::utf8_path("书") / "cache" / "0005.txt", "旧的第六章");
  write_text(work / bookspider::utf8_path("书") / "notes" / "x", "old note");
  write_text(work / "keep.txt", "the reader's own file");
}

using DownloadRun = InTempWorkDir;

TEST_F(DownloadRun, RealisticBookIsWrittenByteForByteAndItsCacheStays) {
  const auto chapters = realistic_chapters(40);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun result = run_start(spider, "斗破苍穹", site.book_url());

  EXPECT_TRUE(result.report.complete());
  EXPECT_EQ(result.report.chapter_count, chapters.size());
  EXPECT_EQ(result.out, "把失败的重新跑一下\n");  // once, though nothing failed
  EXPECT_EQ(result.errors, "");
  const auto folder = work() / bookspider::utf8_path("斗破苍穹");
  EXPECT_TRUE(std::filesystem::equivalent(result.report.book_file, folder / bookspider::utf8_path("斗破苍穹.txt")));
  EXPECT_EQ(bookspider::read_file(folder / bookspider::utf8_path("斗破苍穹.txt")), book_text(chapters));

  // Every chapter file stays after the merge, and nothing else is left there.
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.txt", i);
    expected[name] = cache_text(chapters[i]);
  }
  std::vector<int> numbers(chapters.size());
  std::iota(numbers.begin(), numbers.end(), 0);
  expected["addresses.tsv"] = site.address_record(numbers);
  EXPECT_EQ(snapshot(folder / "cache"), expected);
}

TEST_F(DownloadRun, CacheFilesKeepTheTitleAsFoundAndATitleOnlyChapterIsTitleAndOneBreak) {
  auto chapters = realistic_chapters(3, 300);
  chapters[1] = {"  第二章 无题  ", {}};
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != 1) return false;
    response.set_content("<html><body><h1>  第二章 无题  </h1><p>广告</p></body></html>",
                         "text/html; charset=utf-8");
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun result = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(result.report.complete()) << result.errors;
  const auto cache = work() / bookspider::utf8_path("书") / "cache";
  EXPECT_EQ(bookspider::read_file(cache / "0000.txt"), cache_text(chapters[0]));
  EXPECT_EQ(bookspider::read_file(cache / "0001.txt"),
            "  第二章 无题  " + std::string(bookspider::host_line_ending));
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(chapters));
  // Written as the page has it, and counted, so the reader hears of it.
  EXPECT_EQ(result.report.without_text, 1u);
  EXPECT_NE(result.errors.find("其中 1 章没有正文"), std::string::npos) << result.errors;
}

TEST_F(DownloadRun, ProgressLineIsPrintedOncePerRunWhateverThePasses) {
  const auto chapters = realistic_chapters(3, 300);
  // Chapter 0 fails the first request of each run, so each run has a retry pass.
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != 0 || request.attempt % 2 == 0) return false;
    response.status = 503;
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    const CapturedRun result = run_start(spider, "书", site.book_url());
    EXPECT_EQ(result.out, "把失败的重新跑一下\n");
    EXPECT_TRUE(result.report.complete()) << result.errors;
    EXPECT_EQ(site.attempts(0), 2 * round);
  }
}

// A folder of the book's name as the run finds it: what the run replaces
// there, and what it must leave alone.
struct FolderFoundRow {
  const char* name;
  std::map<std::string, std::string> found;  // in ./书, as snapshot() shows it
  bool ours;                                 // a download's folder: the run replaces it
};

void PrintTo(const FolderFoundRow& row, std::ostream* out) { *out << row.name; }

class FolderOfTheBookName : public InTempWorkDir,
                            public testing::WithParamInterface<FolderFoundRow> {};

TEST_P(FolderOfTheBookName, OnlyWhatDownloadsWroteIsReplaced) {
  const auto folder = work() / bookspider::utf8_path("书");
  std::filesystem::create_directories(folder);
  for (const auto& [name, content] : GetParam().found) {
    if (content == "<folder>") {
      std::filesystem::create_directories(folder / bookspider::utf8_path(name));
    } else {
      write_text(folder / bookspider::utf8_path(name), content);
    }
  }
  write_text(work() / "keep.txt", "the reader's own file");
  const auto before = snapshot(work());
  const auto chapters = realistic_chapters(2, 300);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun result = run_start(spider, "书", site.book_url());

  if (!GetParam().ours) {
    EXPECT_TRUE(result.report.folder_not_ours);
    EXPECT_FALSE(result.report.book_written);
    EXPECT_NE(result.errors.find("nothing was written"), std::string::npos) << result.errors;
    EXPECT_EQ(snapshot(work()), before);
    EXPECT_EQ(site.attempts(0), 0);
    return;
  }
  EXPECT_TRUE(result.report.complete()) << result.errors;
  // The download is this run's alone; every other name stays as it was.
  std::map<std::string, std::string> expected = {
      {"cache", "<folder>"},
      {"cache/0000.txt", cache_text(chapters[0])},
      {"cache/0001.txt", cache_text(chapters[1])},
      {"cache/addresses.tsv", site.address_record({0, 1})},
      {"书.txt", book_text(chapters)},
      {"book.toml", book_info_text("书", "笔趣阁", site.book_url())},
  };
  for (const auto& [name, content] : GetParam().found) {
    const bool runs_wrote = name == "书.txt" || name == "download.lock" || name == "book.toml" ||
                            name.starts_with("cache") || name.starts_with("书.txt.");
    if (!runs_wrote) expected[name] = content;
  }
  EXPECT_EQ(snapshot(folder), expected);
  EXPECT_EQ(bookspider::read_file(work() / "keep.txt"), "the reader's own file");
}

INSTANTIATE_TEST_SUITE_P(
    Found, FolderOfTheBookName,
    testing::Values(
        // Made before downloads kept a record of addresses.
        FolderFoundRow{"DownloadWithoutRecord",
                       {{"cache", "<folder>"},
                        {"cache/0000.txt", "旧的第一章"},
                        {"cache/0005.txt", "旧的第六章"},
                        {"书.txt", "旧书\n"},
                        {"书.txt.part", "半本"},
                        {"download.lock", ""}},
                       true},
        FolderFoundRow{"EmptyFolder", {}, true},
        // The reader keeps notes beside a book the program downloaded.
        FolderFoundRow{"DownloadWithTheReadersNotes",
                       {{"cache", "<folder>"},
                        {"cache/0000.txt", "旧的第一章"},
                        {"cache/addresses.tsv", "0\thttp://127.0.0.1:1/chapter/0.html\n"},
                        {"书.txt", "旧书\n"},
                        {"notes", "<folder>"},
                        {"notes/x", "my note"}},
                       true},
        // A book named like a folder of the reader's own: 下载, 音乐, 文档.
        FolderFoundRow{"ReadersOwnFolder",
                       {{"photo.jpg", "jpeg"}, {"cache", "<folder>"}, {"cache/x", "theirs"}},
                       false},
        FolderFoundRow{"ReadersOwnFolderWithABookFile",
                       {{"书.txt", "their own text"}, {"todo", "theirs"}},
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// A chapter list that cannot be read: the site's answer, or none when nothing listens.
struct ListFailureRow {
  const char* name;
  std::optional<std::string> list_page;
};

void PrintTo(const ListFailureRow& row, std::ostream* out) { *out << row.name; }

class UnreadableChapterList : public InTempWorkDir,
                              public testing::WithParamInterface<ListFailureRow> {};

TEST_P(UnreadableChapterList, LeavesTheEarlierDownloadAloneAndIsReported) {
  write_earlier_download(work());
  const auto before = snapshot(work());
  BookSite site(realistic_chapters(2, 300));
  std::string book_url = site.book_url();
  if (GetParam().list_page) {
    site.replace_chapter_list(*GetParam().list_page);
  } else {
    testsite::LoopbackServer closed;
    closed.start();
    book_url = closed.base_url() + "book/";
  }
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.failed_url.push_back({site.chapter_url(0), 0});

  const CapturedRun result = run_start(spider, "书", book_url);

  EXPECT_FALSE(result.report.chapter_list_read);
  EXPECT_FALSE(result.report.complete());
  EXPECT_EQ(result.report.chapter_count, 0u);
  EXPECT_EQ(result.out, "");  // no pass ran
  EXPECT_NE(result.errors.find(book_url), std::string::npos) << result.errors;
  EXPECT_TRUE(spider.failed_url.empty());
  EXPECT_EQ(snapshot(work()), before);
  EXPECT_EQ(site.attempts(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UnreadableChapterList,
    testing::Values(ListFailureRow{"NothingListens", std::nullopt},
                    ListFailureRow{
                        "InvalidUtf8",
                        "<html><body><dl><dd><a href=\"chapter/0.html\">第\xff章</a></dd></dl>"
                        "</body></html>"},
                    ListFailureRow{"FewerNamesThanLinks",
                                   "<html><body><dl><dd><a href=\"chapter/0.html\">第一章</a></dd>"
                                   "<dd><a href=\"chapter/1.html\"></a></dd></dl></body></html>"},
                    ListFailureRow{"EmptyBody", ""},
                    // Read, but empty: an error page must not cost the reader the earlier book.
                    ListFailureRow{"ErrorPageWithoutLinks",
                                   "<html><body><h1>503 Service Unavailable</h1></body></html>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadRun, PlainFileBearingTheBookNameIsKeptAndNothingIsCreated) {
  write_text(work() / bookspider::utf8_path("书"), "a file of the reader's, not a book folder");
  const auto before = snapshot(work());
  BookSite site(realistic_chapters(2, 300));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.failed_url.push_back({site.chapter_url(0), 0});

  OutputCapture capture;
  EXPECT_THROW(spider.start("书", site.book_url()), bookspider::Error);
  EXPECT_EQ(capture.finish().out, "");

  EXPECT_EQ(snapshot(work()), before);
  EXPECT_EQ(site.list_requests(), 0);
  EXPECT_TRUE(spider.failed_url.empty());
}

// An error page or a changed layout lists no chapter: for a book not
// downloaded before that is no download either, and nothing is created.
TEST_F(DownloadRun, ChapterListWithoutChaptersCreatesNothingAndSaysWhy) {
  for (const int status : {200, 404}) {
    BookSite site(realistic_chapters(2, 300));
    site.replace_chapter_list("<html><body><h1>找不到这本书</h1></body></html>", status);
    bookspider::BiQuGe spider(site.base_url(), quick_limits());

    const CapturedRun result = run_start(spider, "书", site.book_url());

    EXPECT_FALSE(result.report.chapter_list_read) << status;
    EXPECT_FALSE(result.report.book_written);
    EXPECT_TRUE(snapshot(work()).empty()) << status;
    EXPECT_NE(result.errors.find(site.book_url()), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("status " + std::to_string(status)), std::string::npos)
        << result.errors;
    EXPECT_EQ(site.attempts(0), 0);
  }
}

}  // namespace
