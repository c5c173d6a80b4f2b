// Many chapters at once, each on a connection and session of its own, and
// never more than 500 in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "book_site.h"
#include "bookspider/biquge.h"
#include "captured_run.h"
#include "temp_work_dir.h"

namespace {

// Requests the server is answering at once, and the most seen.
class InFlight {
 public:
  void enter() {
    const int now = ++current_;
    int seen = most_.load();
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --current_; }
  int most() const { return most_.load(); }

 private:
  std::atomic<int> current_{0};
  std::atomic<int> most_{0};
};

// Short chapters: this is about requests in flight, not page size.
std::vector<SiteChapter> short_chapters(int count) {
  std::vector<SiteChapter> chapters;
  for (int i = 0; i < count; ++i) {
    chapters.push_back({"第" + std::to_string(i + 1) + "章", {"正文" + std::to_string(i)}});
  }
  return chapters;
}

using ChapterConcurrency = InTempWorkDir;

// How many chapters, server threads, and how long each answer is held.
#ifdef _WIN32
// Under Wine a loopback server inside the test accepts only a few connections
// a second once it runs hundreds of threads (bench/wine-rate.sh; with 520 a
// run of 600 chapters outlasts 280 s): 120 chapters held 3 s each still
// show many at once. The bound of 500 is shown on Linux, by the same code.
constexpr int chapter_count = 120;
constexpr int server_threads = 150;
constexpr auto answer_hold = std::chrono::milliseconds(3000);
#else
constexpr int chapter_count = 1200;
constexpr int server_threads = 700;
constexpr auto answer_hold = std::chrono::milliseconds(200);
#endif

TEST_F(ChapterConcurrency, ServerSeesManyChaptersAtOnceButNeverMoreThan500) {
  const auto chapters = short_chapters(chapter_count);
  InFlight in_flight;
  // More server threads than the bound or the chapters, so only the client can hold the count down.
  BookSite site(
      chapters,
      [&in_flight](const ChapterRequest&, httplib::Response&) {
        in_flight.enter();
        std::this_thread::sleep_for(answer_hold);
        in_flight.leave();
        return false;
      },
      server_threads);
  bookspider::Limits limits = quick_limits();
  // The test server's listen backlog is short: a burst of connects may wait for a SYN resend.
  limits.connect_timeout = std::chrono::seconds(10);
  limits.stall_timeout = std::chrono::seconds(5);
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  EXPECT_LE(in_flight.most(), 500);
  EXPECT_GE(in_flight.most(), 100);
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(chapters));

  // A connection used twice would leave fewer connections than requests. (Client
  // ports cannot show it here: the kernel may hand a closed connection's port to
  // a later one.)
  const auto requests = site.chapter_requests();
  EXPECT_GE(requests.size(), static_cast<std::size_t>(chapter_count));
  EXPECT_GE(site.connections_accepted(), static_cast<int>(requests.size()) + site.list_requests());
}

TEST_F(ChapterConcurrency, EachChapterRequestIsItsOwnSessionWithoutCookiesOrReuse) {
  const auto chapters = short_chapters(30);
  // Every third chapter fails once, so a retry pass follows the first and could reuse its
  // connections.
  BookSite site(chapters, [](const ChapterRequest& request, httplib::Response& response) {
    response.set_header("Set-Cookie", "chapter=" + std::to_string(request.number) + "; Path=/");
    if (request.number % 3 != 0 || request.attempt > 1) return false;
    response.status = 503;
    return true;
  });
  bookspider::BiQuGe spider(site.base_url(), quick_limits());

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors;
  const auto requests = site.chapter_requests();
  ASSERT_EQ(requests.size(), 40u);
  for (const auto& request : requests) {
    EXPECT_FALSE(request.headers.count("Cookie"))
        << "chapter " << request.number << " sent " << request.headers.find("Cookie")->second;
  }
  EXPECT_EQ(site.connections_accepted(), 40 + site.list_requests());
}

}  // namespace
