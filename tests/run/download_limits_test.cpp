// A run under a site that trickles, pages that outgrow the memory budget,
// and chapters that never come: it ends in bounded time, keeps within its
// budget without losing chapters, and never trades a book for nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/chapter_download.h"
#include "captured_run.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

std::string page_of(const SiteChapter& chapter) {
  return testsite::chapter_page(chapter.title, chapter.paragraphs);
}

// Sends `page` a few bytes a second, fast enough for the minimum speed set
// below, far too slow to end: only the request's deadline ends it.
void trickle(BookSite& site, httplib::Response& response, std::string page) {
  // The length is taken before the page moves into the provider: the order
  // in which a call's arguments are made is unspecified.
  const std::size_t length = page.size();
  response.set_content_provider(
      length, "text/html; charset=utf-8",
      [&site, page = std::move(page)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        sink.write(page.data() + offset, 3);
        site.stall(std::chrono::seconds(1));
        return true;
      });
}

bookspider::Limits trickle_limits() {
  bookspider::Limits limits = quick_limits();
  limits.min_speed_bytes = 1;
  limits.request_timeout = std::chrono::seconds(2);
  limits.retry_passes = 1;
  return limits;
}

// A site that serves the list but blocks the chapter pages.
bool refuse_every_chapter(const ChapterRequest&, httplib::Response& response) {
  response.status = 403;
  return true;
}

using DownloadLimits = InTempWorkDir;

TEST_F(DownloadLimits, TricklingChapterFailsByItsDeadlineWhileTheRestReachTheBook) {
  const auto chapters = realistic_chapters(6, 300);
  BookSite site(chapters, [&chapters](const ChapterRequest& request, httplib::Response& response) {
    if (request.number != 2) return false;
    trickle(request.site, response, page_of(chapters[2]));
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), trickle_limits());

  const CapturedRun run = run_start(spider, "书", site.book_url());

  ASSERT_EQ(run.report.missing.size(), 1u) << run.errors;
  EXPECT_EQ(run.report.missing[0].file_name, 2);
  EXPECT_EQ(site.attempts(2), 2);  // the first pass and the one retry
  EXPECT_TRUE(run.report.book_written);
  std::vector<SiteChapter> arrived = chapters;
  arrived.erase(arrived.begin() + 2);
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(arrived));
}

TEST_F(DownloadLimits, TricklingChapterListEndsTheRunByItsDeadline) {
  const auto chapters = realistic_chapters(2, 300);
  testsite::LoopbackServer trickling;
  trickling.server().Get("/book/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "text/html; charset=utf-8", [](std::size_t, httplib::DataSink& sink) {
          sink.write("<html>", 6);
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          return true;
        });
  });
  trickling.start();
  bookspider::BiQuGe spider(trickling.base_url(), trickle_limits());

  const CapturedRun run = run_start(spider, "书", trickling.base_url() + "book/");

  EXPECT_FALSE(run.report.chapter_list_read);
  EXPECT_NE(run.errors.find("Timeout"), std::string::npos) << run.errors;
  EXPECT_TRUE(snapshot(work()).empty());
}

// 120 pages of about 20 KB: their bodies alone outgrow a budget of 2 MiB, and
// each costs some 80 KB more to read, so transfers pause, pages wait to be
// read and the youngest give their room back. Every chapter still arrives.
TEST_F(DownloadLimits, BudgetFarBelowTheChaptersInFlightStillGetsEveryChapter) {
  const auto chapters = realistic_chapters(120, 6500);
  BookSite site(chapters, {}, 64);
  bookspider::Limits limits = quick_limits();
  limits.memory_budget = std::size_t{2} << 20;
  limits.stall_timeout = std::chrono::seconds(10);
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(chapters));
}

// 30 pages of about 150 KB, each some 0.9 MB more to read, against 2 MiB: were
// bodies let grow while no room to read them stayed free, they would fill
// the budget, and pages would give their room back to be fetched again.
TEST_F(DownloadLimits, BodiesLeaveRoomToReadThemSoEachPageComesOnce) {
  const auto chapters = realistic_chapters(30, 50000);
  // Served as they are: a compressed body that finds no room fails rather
  // than pause (curl would inflate outside the budget), which is not at issue here.
  BookSite site(chapters, [&chapters](const ChapterRequest& request, httplib::Response& response) {
    response.set_content(page_of(chapters[request.number]), "application/octet-stream");
    return true;
  });
  bookspider::Limits limits = quick_limits();
  limits.memory_budget = std::size_t{2} << 20;
  limits.stall_timeout = std::chrono::seconds(10);  // paused transfers receive nothing
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  for (int number = 0; number < 30; ++number) {
    EXPECT_EQ(site.attempts(number), 1) << number << run.errors.substr(0, 3000);
  }
}

// Pages of unlike sizes: a small body that grows keeps free the room to read
// the largest page already held, not only its own; else a larger page that
// came first waits for room a smaller one took, and is given up to be
// fetched again (on a slow machine, where pages wait longer to be read).
TEST_F(DownloadLimits, PagesOfUnlikeSizesLeaveRoomForTheLargestSoEachComesOnce) {
  auto chapters = realistic_chapters(30, 12000);
  const auto large = realistic_chapters(30, 60000);
  for (int i = 0; i < 30; i += 3) chapters[i] = large[i];
  BookSite site(chapters, [&chapters](const ChapterRequest& request, httplib::Response& response) {
    response.set_content(page_of(chapters[request.number]), "application/octet-stream");
    return true;
  });
  bookspider::Limits limits = quick_limits();
  limits.memory_budget = std::size_t{2} << 20;
  limits.stall_timeout = std::chrono::seconds(10);  // paused transfers receive nothing
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  for (int number = 0; number < 30; ++number) {
    EXPECT_EQ(site.attempts(number), 1) << number << run.errors.substr(0, 3000);
  }
}

// A page whose reading would take more than the whole budget fails; the
// chapters around it do not wait on it for ever. The page is as large as
// the chapter cap allows, and the budget the least the cap allows.
TEST_F(DownloadLimits, PageTooLargeForTheWholeBudgetFailsAlone) {
  auto chapters = realistic_chapters(8, 300);
  chapters[3] = realistic_chapters(4, 50000)[3];  // some 150 KB: 1 MB with its reading
  const std::size_t page_bytes = page_of(chapters[3]).size();
  BookSite site(chapters);
  bookspider::Limits limits = quick_limits();
  limits.max_chapter_bytes = page_bytes;
  limits.memory_budget = bookspider::least_memory_budget(page_bytes);
  ASSERT_GT(7 * page_bytes, limits.memory_budget);  // the page and its reading do not fit
  limits.retry_passes = 1;
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  ASSERT_EQ(run.report.missing.size(), 1u) << run.errors;
  EXPECT_EQ(run.report.missing[0].file_name, 3);
  EXPECT_TRUE(run.report.book_written);
}

// Limits that leave no room to start a chapter beside the reading of the
// largest page are refused where they are taken, naming what to change: a
// chapter waiting to start again would otherwise wait for ever.
struct MemoryLimitsRow {
  const char* name;
  std::size_t memory_budget;
  std::size_t max_chapter_bytes;
  const char* advice;  // empty: accepted
};
void PrintTo(const MemoryLimitsRow& row, std::ostream* out) { *out << row.name; }

class MemoryLimits : public InTempWorkDir, public testing::WithParamInterface<MemoryLimitsRow> {};

TEST_P(MemoryLimits, AreCheckedWhereTheyAreTaken) {
  const MemoryLimitsRow& row = GetParam();
  bookspider::Limits limits;
  limits.memory_budget = row.memory_budget;
  limits.max_chapter_bytes = row.max_chapter_bytes;
  const auto make_site = [&] { bookspider::BiQuGe spider("http://127.0.0.1:1/", limits); };
  const auto make_downloader = [&] {
    bookspider::ChapterPermits permits(bookspider::max_concurrent_chapters);
    std::vector<bookspider::FailedChapter> failed;
    bookspider::ChapterDownloader downloader(limits, work() / "cache", permits, failed);
  };
  const std::pair<const char*, std::function<void()>> takers[] = {
      {"BiQuGe", make_site}, {"ChapterDownloader", make_downloader}};
  for (const auto& [taker, make] : takers) {
    SCOPED_TRACE(taker);
    if (std::string(row.advice).empty()) {
      EXPECT_NO_THROW(make());
      continue;
    }
    try {
      make();
      ADD_FAILURE() << "limits taken";
    } catch (const bookspider::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("Limits::memory_budget of " + std::to_string(row.memory_budget)),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(row.advice), std::string::npos) << message;
    }
  }
}

constexpr std::size_t KiB = 1024;
constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Rows, MemoryLimits,
    testing::Values(
        MemoryLimitsRow{"Defaults", bookspider::Limits{}.memory_budget,
                        bookspider::Limits{}.max_chapter_bytes, ""},
        // 16 KiB to start a chapter, 6 bytes a byte to read the largest page.
        MemoryLimitsRow{"LeastForTheLargestPage", 16 * KiB + 6 * 256 * KiB, 256 * KiB, ""},
        MemoryLimitsRow{"OneByteBelowIt", 16 * KiB + 6 * 256 * KiB - 1, 256 * KiB,
                        "raise memory_budget to at least 1589248 bytes, or lower "
                        "max_chapter_bytes to at most 262143 bytes"},
        // The room kept for reading is at first that of a 16 KiB page.
        MemoryLimitsRow{"LeastForSmallPages", 7 * 16 * KiB, 4 * KiB, ""},
        MemoryLimitsRow{"BelowItNoSmallerCapHelps", 7 * 16 * KiB - 1, 4 * KiB,
                        "raise memory_budget to at least 114688 bytes"},
        MemoryLimitsRow{"CapNoBudgetHolds", most, most,
                        "lower max_chapter_bytes to at most 3074457345618255871 bytes"}),
    [](const testing::TestParamInfo<MemoryLimitsRow>& info) {
      return std::string(info.param.name);
    });

// A site that serves the list but refuses every chapter: no book is better
// than an empty one in place of the reader's.
TEST_F(DownloadLimits, RunThatGetsNoChapterKeepsAnEarlierDownloadAsItWas) {
  std::filesystem::create_directories(work() / bookspider::utf8_path("书") / "cache");
  write_text(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt"), "旧书\n");
  write_text(work() / bookspider::utf8_path("书") / "cache" / "0000.txt", "旧的第一章");
  const auto before = snapshot(work());
  BookSite site(realistic_chapters(4, 300), refuse_every_chapter);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.chapter_list_read);
  EXPECT_FALSE(run.report.book_written);
  EXPECT_EQ(run.report.missing.size(), 4u);
  EXPECT_EQ(snapshot(work()), before);
  EXPECT_NE(run.errors.find("kept as it was"), std::string::npos) << run.errors;
}

TEST_F(DownloadLimits, NewBookThatGetsNoChapterLeavesNothing) {
  BookSite site(realistic_chapters(4, 300), refuse_every_chapter);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_FALSE(run.report.book_written);
  EXPECT_EQ(run.report.missing.size(), 4u);
  EXPECT_TRUE(snapshot(work()).empty());
  EXPECT_NE(run.errors.find("not one chapter"), std::string::npos) << run.errors;
}

}  // namespace
