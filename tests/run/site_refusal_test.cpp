// Sites that refuse chapter requests (429, 503): a refused chapter waits for
// the site's pace within its pass and is fetched whole, and a site that
// refuses everything still ends the run, leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "finished_download.h"
#include "temp_work_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The Retry-After value a row sends, made when the refusal is sent.
using RetryAfter = std::function<std::string()>;

// An HTTP-date (IMF-fixdate) `seconds` from now.
std::string http_date_in(int seconds) {
  const std::time_t when = std::time(nullptr) + seconds;
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

struct RefusalRow {
  const char* name;
  int status;
  RetryAfter retry_after;  // empty: no header
  bool refuses_all;
  // The refusal page's body: sites send error pages in any encoding.
  const char* body = "<html><body>too many requests</body></html>";
  // The wait the refusal comes to: Retry-After, cut to the longest site wait,
  // or the default wait (a second) when it names none.
  std::chrono::milliseconds wait{1000};
};

// A Retry-After longer than this is cut to it.
constexpr std::chrono::seconds longest_site_wait{4};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

constexpr int chapter_count = 12;
// Refused at their first request in the rows that refuse some.
const std::set<int> refused_chapters = {1, 4, 7, 10};
// Answered 404 at its first request: an ordinary failure, retried in the next pass.
constexpr int failing_chapter = 5;

class SiteRefusal : public InTempWorkDir, public testing::WithParamInterface<RefusalRow> {};

TEST_P(SiteRefusal, RefusedChaptersWaitForTheSiteAndCostNoPass) {
  const RefusalRow& row = GetParam();
  const auto chapters = realistic_chapters(chapter_count, 800);
  // When each refused chapter was asked, by chapter.
  std::mutex times_mutex;
  std::map<int, std::vector<Clock::time_point>> asked;
  BookSite site(chapters, [&](const ChapterRequest& request, httplib::Response& response) {
    if (refused_chapters.contains(request.number)) {
      const std::lock_guard lock(times_mutex);
      asked[request.number].push_back(Clock::now());
    }
    if (!row.refuses_all && request.number == failing_chapter && request.attempt == 1) {
      response.status = 404;
      return true;
    }
    if (!row.refuses_all && (request.attempt > 1 || !refused_chapters.contains(request.number))) {
      return false;
    }
    response.status = row.status;
    if (row.retry_after) response.set_header("Retry-After", row.retry_after());
    response.set_content(row.body, "text/html");
    return true;
  });
  bookspider::Limits limits = quick_limits();
  limits.retry_passes = 1;
  limits.first_retry_delay = std::chrono::milliseconds(10);
  limits.refusal_patience = std::chrono::seconds(2);
  limits.longest_site_wait = longest_site_wait;
  bookspider::BiQuGe spider(site.base_url(), limits);
  // The most chapters pass 1 failed, and the last pass the run reached.
  std::size_t failed_in_first_pass = 0;
  int last_pass = 0;
  // The longest site wait and the highest pace the observer was told.
  std::chrono::milliseconds longest_wait{0};
  double highest_pace = 0;
  const auto observer = [&](const bookspider::DownloadProgress& progress) {
    longest_wait = std::max(longest_wait, progress.site_wait_left);
    highest_pace = std::max(highest_pace, progress.pace);
    if (progress.phase == bookspider::DownloadPhase::pass && progress.pass == 1) {
      failed_in_first_pass = std::max(failed_in_first_pass, progress.failed);
    }
    if (progress.phase == bookspider::DownloadPhase::pass) last_pass = std::max(last_pass, progress.pass);
    return bookspider::RunControl::go_on;
  };

  const auto began = Clock::now();
  const CapturedRun run =
      run_captured([&] { return spider.start("书", site.book_url(), observer); });
  const auto took = Clock::now() - began;

  EXPECT_GT(run.report.refused, 0u);
  EXPECT_EQ(run.report.from_earlier, 0u);
  EXPECT_EQ(run.report.chapter_count, static_cast<std::size_t>(chapter_count));
  EXPECT_EQ(run.out, "把失败的重新跑一下\n");
  // The observer hears that the site asked to wait, and no longer than it asked.
  EXPECT_GT(longest_wait, std::chrono::milliseconds::zero());
  EXPECT_LE(longest_wait, row.wait + std::chrono::milliseconds(1500));
  EXPECT_GT(highest_pace, 0);
  if (row.refuses_all) {
    // Bounded by the patience of each of the two passes and the site's waits,
    // far from the three minutes of the default patience.
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_FALSE(run.report.book_written);
    EXPECT_EQ(run.report.missing.size(), static_cast<std::size_t>(chapter_count));
    EXPECT_EQ(last_pass, 2);
    EXPECT_NE(run.errors.find("not one chapter of " + site.book_url()), std::string::npos)
        << run.errors;
    EXPECT_EQ(snapshot(work()), (std::map<std::string, std::string>{}));
    return;
  }

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")),
            book_text(chapters));
  EXPECT_EQ(snapshot(work()), finished_download(site, chapters));
  // A refused chapter is asked again in the same pass: pass 1 failed only
  // the 404 chapter, and the retry pass fetched only that one.
  EXPECT_EQ(failed_in_first_pass, 1u);
  EXPECT_EQ(last_pass, 2);
  for (int number = 0; number < chapter_count; ++number) {
    const int expected =
        refused_chapters.contains(number) || number == failing_chapter ? 2 : 1;
    EXPECT_EQ(site.attempts(number), expected) << "chapter " << number;
  }
  // The second request of a refused chapter came before the retry pass began,
  // that is before the failing chapter's second request.
  const auto requests = site.chapter_requests();
  std::size_t failing_retry = requests.size();
  std::size_t last_refused_retry = 0;
  std::map<int, int> seen;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const int number = requests[i].number;
    if (++seen[number] != 2) continue;
    if (number == failing_chapter) failing_retry = i;
    if (refused_chapters.contains(number)) last_refused_retry = std::max(last_refused_retry, i);
  }
  EXPECT_LT(last_refused_retry, failing_retry);
  // Asked again only once the site's wait was over.
  const std::lock_guard lock(times_mutex);
  Clock::time_point first_refusal = Clock::time_point::max();
  Clock::time_point first_retry = Clock::time_point::max();
  for (const auto& [number, times] : asked) {
    ASSERT_EQ(times.size(), 2u) << "chapter " << number;
    first_refusal = std::min(first_refusal, times[0]);
    first_retry = std::min(first_retry, times[1]);
  }
  EXPECT_GE(first_retry - first_refusal, row.wait - std::chrono::milliseconds(100));
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, SiteRefusal,
    testing::Values(
        RefusalRow{"TooManyWithRetryAfterOneSecond", 429, [] { return std::string("1"); }, false},
        // Longer than the default wait, so the header is seen to be read.
        RefusalRow{"TooManyWithRetryAfterThreeSeconds", 429, [] { return std::string("3"); }, false,
                   "<html><body>too many requests</body></html>", std::chrono::seconds(3)},
        // More seconds than a count of milliseconds holds: the longest wait, not none.
        RefusalRow{"TooManyWithRetryAfterTooLongForMilliseconds", 429,
                   [] { return std::string("9223372036854776"); }, false,
                   "<html><body>too many requests</body></html>", longest_site_wait},
        RefusalRow{"TooManyWithoutRetryAfter", 429, {}, false},
        RefusalRow{"UnavailableWithoutRetryAfter", 503, {}, false},
        RefusalRow{"UnavailableWithRetryAfterAsDate", 503, [] { return http_date_in(1); }, false},
        RefusalRow{"TooManyWithAPageNotInUtf8", 429, {}, false,
                   "<html><body>\xB7\xC3\xCE\xCA\xB9\xFD\xB6\xE0</body></html>"},
        RefusalRow{"RefusesEverything", 503, {}, true}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

}  // namespace
