// What a run does with the book's folder when something goes wrong there:
// another run has it, a file cannot be taken or removed, the commit is cut
// short, a link stands where a set-aside run would. Whatever happens, the
// reader keeps a whole download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/pages/chapter_file.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "faulty_placing.h"
#include "finished_download.h"
#include "temp_work_dir.h"

namespace {

using bookspider::chapter_file_name;
using bookspider::DownloadPhase;
using bookspider::DownloadProgress;
using bookspider::RunControl;
using bookspider::utf8_path;

class BookFolderRun : public InTempWorkDir {
 protected:
  std::filesystem::path book() const { return work() / utf8_path("书"); }
  std::filesystem::path cache() const { return book() / "cache"; }

  CapturedRun start(bookspider::BiQuGe& spider, const BookSite& site,
                    const bookspider::ProgressObserver& observer = {}) {
    return run_captured([&] { return spider.start("书", site.book_url(), observer); });
  }
  CapturedRun update(bookspider::BiQuGe& spider, const BookSite& site,
                     const bookspider::ProgressObserver& observer = {}) {
    return run_captured([&] { return spider.update("书", site.book_url(), observer); });
  }
};

TEST_F(BookFolderRun, SecondRunOnTheSameBookWritesNothing) {
  const auto chapters = realistic_chapters(6, 300);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  const auto cache_before = snapshot(cache());
  const int requests_before = site.attempts(0);

  {
    // The run of another window, or of a scheduled update, holds the book.
    auto held = bookspider::FolderLock::try_take(book() / "download.lock");
    ASSERT_TRUE(held);
    EXPECT_FALSE(bookspider::FolderLock::try_take(book() / "download.lock"));
    const CapturedRun second = update(spider, site);
    EXPECT_TRUE(second.report.folder_busy);
    EXPECT_FALSE(second.report.book_written);
    EXPECT_NE(second.errors.find("another run is downloading"), std::string::npos)
        << second.errors;
    EXPECT_EQ(site.attempts(0), requests_before);
    // The lock file is not to be read while held (Windows shares it with no
    // one), so the rest is compared.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(book())) {
      names.insert(bookspider::path_text(entry.path().filename()));
    }
    EXPECT_EQ(names, (std::set<std::string>{"book.toml", "cache", "download.lock", "书.txt"}));
    EXPECT_EQ(snapshot(cache()), cache_before);
    EXPECT_EQ(bookspider::read_file(book() / utf8_path("书.txt")), book_text(chapters));
  }
  // Let go, the lock costs the next run nothing and leaves no file.
  EXPECT_TRUE(update(spider, site).report.complete());
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(BookFolderRun, StopWhileEarlierChaptersAreTakenEndsSoonAndKeepsTheDownload) {
  const auto chapters = realistic_chapters(40, 300);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  const auto before = snapshot(work());
  spider.file_placing =
      std::make_shared<FaultyPlacing>(std::chrono::milliseconds(20), std::vector<std::string>{});
  std::vector<std::size_t> reused_told;
  const auto stop_after_ten = [&](const DownloadProgress& progress) {
    if (progress.phase == DownloadPhase::pass) reused_told.push_back(progress.reused);
    return progress.reused >= 10 ? RunControl::stop : RunControl::go_on;
  };

  const CapturedRun run = update(spider, site, stop_after_ten);

  EXPECT_TRUE(run.report.stopped) << run.errors;
  EXPECT_FALSE(run.report.book_written);
  // Told while it took them, not only before and after.
  ASSERT_GE(reused_told.size(), 3u);
  EXPECT_TRUE(std::is_sorted(reused_told.begin(), reused_told.end()));
  EXPECT_LT(run.report.from_earlier, chapters.size());
  // The earlier download is as it was; what the stopped run took waits beside it.
  auto after = snapshot(work());
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("书/cache.part"); });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(update(spider, site).report.complete());
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

TEST_F(BookFolderRun, EarlierChapterNeitherTakenNorFetchedIsKeptForALaterRun) {
  const auto chapters = realistic_chapters(8, 300);
  std::atomic<bool> failing{false};
  BookSite site(chapters, [&failing](const ChapterRequest& request, httplib::Response& response) {
    if (!failing || request.number != 5) return false;
    response.status = 404;
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  spider.file_placing = std::make_shared<FaultyPlacing>(
      std::chrono::milliseconds(0), std::vector<std::string>{chapter_file_name(5)});
  failing = true;

  const CapturedRun run = start(spider, site);

  // The book is written without it, and says so; the reader's file of it stays.
  EXPECT_TRUE(run.report.book_written) << run.errors;
  ASSERT_EQ(run.report.missing.size(), 1u);
  EXPECT_EQ(run.report.missing[0].file_name, 5);
  EXPECT_NE(run.errors.find("could not be taken"), std::string::npos) << run.errors;
  EXPECT_EQ(bookspider::read_file(book() / "cache.resume.1" / chapter_file_name(5)),
            cache_file_text(chapters[5]));

  // Once the file can be read, an update takes it and fetches nothing.
  spider.file_placing = std::make_shared<bookspider::ChapterFilePlacing>();
  const CapturedRun later = update(spider, site);
  EXPECT_TRUE(later.report.complete()) << later.errors;
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

// Something stands where the earlier chapters go while the new ones take
// their place: the commit goes no further and the earlier download stays.
TEST_F(BookFolderRun, CommitCutShortKeepsTheEarlierDownloadAndTheNewChapters) {
  const auto chapters = realistic_chapters(6, 300);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3}));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  const auto before = snapshot(work());
  const auto obstacle = book() / "cache.old" / "held";
  const auto block_the_commit = [&](const DownloadProgress& progress) {
    if (progress.phase == DownloadPhase::merge && !std::filesystem::exists(obstacle)) {
      std::filesystem::create_directories(obstacle.parent_path());
      write_text(obstacle, "a file another program holds");
    }
    return RunControl::go_on;
  };
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5}));

  const CapturedRun run = update(spider, site, block_the_commit);

  EXPECT_FALSE(run.report.book_written);
  EXPECT_TRUE(run.report.write_failed);
  EXPECT_NE(run.errors.find("the earlier download is kept as it was"), std::string::npos)
      << run.errors;
  auto after = snapshot(work());
  std::erase_if(after, [](const auto& entry) {
    return entry.first.starts_with("书/cache.part") || entry.first.starts_with("书/cache.old");
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(bookspider::read_file(book() / "cache.part" / chapter_file_name(5)),
            cache_file_text(chapters[5]));

  // The next run clears the obstacle away with the old chapters and fetches nothing again.
  const std::size_t requests_before = site.chapter_requests().size();
  EXPECT_TRUE(update(spider, site).report.complete());
  EXPECT_EQ(site.chapter_requests().size(), requests_before);
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}

// The text book cannot take its place after the new EPUB has taken its own:
// the earlier EPUB is put back, and the earlier download stays whole.
TEST_F(BookFolderRun, TextBookThatCannotTakeItsPlacePutsTheEarlierEpubBack) {
  const auto chapters = realistic_chapters(6, 300);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3}));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.formats = bookspider::BookFormats::both;
  ASSERT_TRUE(start(spider, site).report.complete());
  const auto epub = book() / utf8_path("书.epub");
  const auto txt = book() / utf8_path("书.txt");
  const std::string earlier_epub = bookspider::read_file(epub);
  const std::string earlier_cache_record = bookspider::read_file(cache() / "addresses.tsv");
  // A folder where the text book goes: no file can be renamed over it.
  const auto block_the_text = [&](const DownloadProgress& progress) {
    if (progress.phase == DownloadPhase::merge && !std::filesystem::is_directory(txt)) {
      std::filesystem::remove(txt);
      std::filesystem::create_directories(txt / "held");
    }
    return RunControl::go_on;
  };
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5}));

  const CapturedRun run = update(spider, site, block_the_text);

  EXPECT_FALSE(run.report.book_written);
  EXPECT_TRUE(run.report.write_failed);
  EXPECT_EQ(bookspider::read_file(epub), earlier_epub);
  EXPECT_EQ(bookspider::read_file(cache() / "addresses.tsv"), earlier_cache_record);
  for (const char* stray : {"书.epub.old", "书.epub.new", "书.txt.new"}) {
    EXPECT_FALSE(std::filesystem::exists(book() / utf8_path(stray))) << stray;
  }

  // Once the way is clear, the next run puts both in place and fetches nothing again.
  std::filesystem::remove_all(txt);
  const std::size_t requests_before = site.chapter_requests().size();
  EXPECT_TRUE(update(spider, site).report.complete());
  EXPECT_EQ(site.chapter_requests().size(), requests_before);
  EXPECT_EQ(bookspider::read_file(txt), book_text(chapters));
  EXPECT_NE(bookspider::read_file(epub), earlier_epub);
}

#ifdef __linux__
// Sets or clears the immutable flag: then not even root removes the file,
// as Windows removes no file another program holds open.
bool set_immutable(const std::filesystem::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST_F(BookFolderRun, OldFilesThatCannotBeRemovedCostNotTheWrittenBook) {
  const auto chapters = realistic_chapters(5, 300);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3}));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  const auto held = cache() / chapter_file_name(2);
  if (!set_immutable(held, true)) GTEST_SKIP() << "cannot make a file immutable here";
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4}));

  const CapturedRun run = update(spider, site);
  const bool cleared = set_immutable(book() / "cache.old" / chapter_file_name(2), false);

  ASSERT_TRUE(cleared);
  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_FALSE(run.report.write_failed);
  EXPECT_EQ(run.errors.find("error:"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("the next download of this book removes what is left"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(bookspider::read_file(book() / utf8_path("书.txt")), book_text(chapters));
  // The next run removes what is left.
  EXPECT_TRUE(update(spider, site).report.complete());
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
}
// A file of the earlier download that the run may not open, as the system
// says it: root reads every file, so as root this skips, and CTest runs it
// once more as an unprivileged user.
TEST_F(BookFolderRun, UnprivilegedEarlierChapterThatCannotBeOpenedIsFetched) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; CTest runs this as nobody";
  const auto chapters = realistic_chapters(10, 300);
  BookSite site(chapters);
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5, 6, 7}));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(start(spider, site).report.complete());
  std::filesystem::permissions(cache() / chapter_file_name(5), std::filesystem::perms::none);
  const std::size_t requests_before = site.chapter_requests().size();
  site.replace_chapter_list(list_of(chapters, {0, 1, 2, 3, 4, 5, 6, 7, 8}));

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 7u);
  std::multiset<int> fetched;
  const auto requests = site.chapter_requests();
  for (std::size_t i = requests_before; i < requests.size(); ++i) fetched.insert(requests[i].number);
  EXPECT_EQ(fetched, (std::multiset<int>{5, 8}));
  EXPECT_EQ(snapshot(work()), finished_download(site, {chapters.begin(), chapters.begin() + 9}));
}
#endif

TEST_F(BookFolderRun, LinkNamedLikeASetAsideRunIsNeverEntered) {
  const auto chapters = realistic_chapters(4, 300);
  BookSite site(chapters);
  const auto outside = root() / "outside";
  std::filesystem::create_directories(outside);
  write_text(outside / chapter_file_name(0), "the reader's own file");
  write_text(outside / "addresses.tsv", "0\t" + site.chapter_url(0) + "\n");
  std::filesystem::create_directories(book());
  std::error_code error;
  std::filesystem::create_directory_symlink(outside, book() / "cache.resume.1", error);
  if (error) GTEST_SKIP() << "cannot make a folder link here: " << error.message();
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = update(spider, site);

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.report.from_earlier, 0u);
  EXPECT_EQ(bookspider::read_file(outside / chapter_file_name(0)), "the reader's own file");
}

}  // namespace
