// What a run tells its observer while it lasts, and how it stops when asked.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/pages/chapter_file.h"
#include "bookspider/run/download_progress.h"
#include "bookspider/pages/line_endings.h"
#include "captured_run.h"
#include "site_pages.h"
#include "temp_work_dir.h"

namespace {

using bookspider::DownloadPhase;
using bookspider::DownloadProgress;
using bookspider::RunControl;
using Clock = std::chrono::steady_clock;

// The promise is a call every 100 ms; the bound leaves room for a loaded
// machine while still catching a phase that goes untold for its length.
constexpr auto longest_silence = std::chrono::milliseconds(400);

struct Told {
  Clock::time_point when;
  DownloadProgress progress;
};

class Recorder {
 public:
  RunControl operator()(const DownloadProgress& progress) {
    told.push_back({Clock::now(), progress});
    return stop_when && stop_when(progress) ? RunControl::stop : RunControl::go_on;
  }

  std::vector<Told> told;
  std::function<bool(const DownloadProgress&)> stop_when;
};

CapturedRun run_observed(bookspider::BiQuGe& spider, const std::string& book_url,
                         Recorder& recorder) {
  OutputCapture capture;
  CapturedRun run;
  run.report = spider.start("书", book_url, std::ref(recorder));
  const auto output = capture.finish();
  run.out = output.out;
  run.errors = output.errors;
  return run;
}

using DownloadProgressTest = InTempWorkDir;

// A slow list, a slow first pass with one failure, a pause before the retry
// pass, then the merge: every phase is told, often enough, with counts that
// only grow and end at what the report says.
TEST_F(DownloadProgressTest, EveryPhaseIsToldOftenWithGrowingCounts) {
  const auto chapters = realistic_chapters(24, 300);
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    request.site.stall(std::chrono::milliseconds(150));
    if (request.number != 5 || request.attempt > 1) return false;
    response.status = 404;
    return true;
  }, 32);
  site.delay_chapter_list(std::chrono::milliseconds(600));
  bookspider::Limits limits = quick_limits();
  limits.first_retry_delay = std::chrono::milliseconds(700);
  bookspider::BiQuGe spider(site.base_url(), limits);
  Recorder recorder;

  const Clock::time_point began = Clock::now();
  const CapturedRun run = run_observed(spider, site.book_url(), recorder);
  const Clock::time_point ended = Clock::now();

  ASSERT_TRUE(run.report.complete()) << run.errors;
  const auto& told = recorder.told;
  ASSERT_FALSE(told.empty());
  std::vector<DownloadPhase> phases;
  Clock::time_point previous = began;
  DownloadProgress last;
  for (const Told& call : told) {
    EXPECT_LE(call.when - previous, longest_silence);
    previous = call.when;
    const DownloadProgress& now = call.progress;
    if (phases.empty() || phases.back() != now.phase) phases.push_back(now.phase);
    EXPECT_EQ(now.passes, 1 + limits.retry_passes);
    EXPECT_GE(now.written, last.written);
    EXPECT_GE(now.pass, last.pass);
    // A pass's failures only grow while it lasts; the next pass starts from none.
    if (now.phase == DownloadPhase::pass && last.phase == DownloadPhase::pass &&
        now.pass == last.pass) {
      EXPECT_GE(now.failed, last.failed);
    }
    if (now.phase != DownloadPhase::chapter_list) {
      EXPECT_EQ(now.total, chapters.size());
    }
    last = now;
  }
  EXPECT_LE(ended - previous, longest_silence);
  const std::vector<DownloadPhase> expected = {DownloadPhase::chapter_list, DownloadPhase::pass,
                                               DownloadPhase::pause, DownloadPhase::pass,
                                               DownloadPhase::merge};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(told.back().progress.written, run.report.written_count());
  EXPECT_EQ(told.back().progress.failed, run.report.missing.size());

  // The pause counts down.
  std::vector<std::chrono::milliseconds> left;
  for (const Told& call : told) {
    if (call.progress.phase == DownloadPhase::pause) left.push_back(call.progress.pause_left);
  }
  ASSERT_GE(left.size(), 3u);
  EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()));
  EXPECT_LE(left.front(), limits.first_retry_delay);
}

// Twenty chapters come at once, the rest never: stopping then ends the run
// at once (the window promises to close within 2 s), leaves the twenty whole
// chapter files and no book.
TEST_F(DownloadProgressTest, StopEndsTheRunPromptlyWithWholeChapterFilesAndNoBook) {
  const auto chapters = realistic_chapters(200, 300);
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response&) {
    if (request.number >= 20) request.site.stall();
    return false;
  }, 64);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  Recorder recorder;
  Clock::time_point stop_asked{};
  recorder.stop_when = [&](const DownloadProgress& now) {
    if (now.written < 20) return false;
    if (stop_asked == Clock::time_point{}) stop_asked = Clock::now();
    return true;
  };

  const CapturedRun run = run_observed(spider, site.book_url(), recorder);
  const auto stopping = Clock::now() - stop_asked;

  EXPECT_LT(stopping, std::chrono::seconds(2));
  EXPECT_TRUE(run.report.stopped) << run.errors;
  EXPECT_FALSE(run.report.book_written);
  EXPECT_EQ(run.report.missing.size(), 180u);
  EXPECT_NE(run.errors.find("missing chapter 199: " + site.chapter_url(199)), std::string::npos);
  std::map<std::string, std::string> expected = {{"书", "<folder>"}, {"书/cache", "<folder>"}};
  for (int i = 0; i < 20; ++i) {
    std::string text = book_text({chapters[static_cast<std::size_t>(i)]});
    text.resize(text.size() - bookspider::host_line_ending.size());
    expected["书/cache/" + bookspider::chapter_file_name(i)] = text;
  }
  std::vector<int> whole(20);
  std::iota(whole.begin(), whole.end(), 0);
  expected["书/cache/addresses.tsv"] = site.address_record(whole);
  EXPECT_EQ(snapshot(work()), expected);
}

TEST_F(DownloadProgressTest, StopWhileTheListIsReadCreatesNothing) {
  BookSite site(realistic_chapters(3, 300));
  site.delay_chapter_list(std::chrono::seconds(20));
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  Recorder recorder;
  recorder.stop_when = [](const DownloadProgress& now) {
    return now.phase == DownloadPhase::chapter_list;
  };

  const Clock::time_point began = Clock::now();
  const CapturedRun run = run_observed(spider, site.book_url(), recorder);

  EXPECT_LT(Clock::now() - began, std::chrono::seconds(2));
  EXPECT_TRUE(run.report.stopped) << run.errors;
  EXPECT_FALSE(run.report.chapter_list_read);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(snapshot(work()).empty());
}

}  // namespace
