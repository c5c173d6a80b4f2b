// Many chapters at once, each on a connection and session of its own, and
// never more than 500 in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "captured_run.h"
#include "temp_work_dir.h"

namespace {

// Requests the server is answering at once, and the most seen. Answers are
// held until `wanted` requests are in at once; after that each is held only
// `hold`. Until then, the requests in hand are let go whenever none has come
// for a while (the client grows how many it keeps in flight with the answers
// it gets), and all of them once `patience` has passed since the first. How many the client
// keeps in flight then shows in most() however slowly the server accepts
// connections: a server that accepts few a second (Wine, a loaded machine)
// would otherwise finish early answers before later requests arrive.
class InFlight {
 public:
  InFlight(int wanted, std::chrono::milliseconds patience, std::chrono::milliseconds quiet,
           std::chrono::milliseconds hold)
      : wanted_(wanted), patience_(patience), quiet_(quiet), hold_(hold) {}

  // Called on the server thread answering a request; returns when the answer may go.
  void hold_answer() {
    std::unique_lock lock(mutex_);
    most_ = std::max(most_, ++current_);
    const auto now = std::chrono::steady_clock::now();
    if (!first_) first_ = now;
    latest_ = now;
    if (current_ >= wanted_) gathered_ = true;
    gathered_now_.notify_all();
    while (!gathered_) {
      const auto let_go = std::min(*first_ + patience_, latest_ + quiet_);
      if (std::chrono::steady_clock::now() >= let_go) break;
      gathered_now_.wait_until(lock, let_go);
    }
    if (std::chrono::steady_clock::now() >= *first_ + patience_) {
      gathered_ = true;  // too few came: let everyone go, and most() shows it
    }
    lock.unlock();
    std::this_thread::sleep_for(hold_);
    lock.lock();
    --current_;
  }

  int most() const {
    const std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  const int wanted_;
  const std::chrono::milliseconds patience_;
  const std::chrono::milliseconds quiet_;  // no request for this long: let those in hand go
  const std::chrono::milliseconds hold_;
  mutable std::mutex mutex_;
  std::condition_variable gathered_now_;
  std::optional<std::chrono::steady_clock::time_point> first_;
  std::chrono::steady_clock::time_point latest_{};
  bool gathered_ = false;
  int current_ = 0;
  int most_ = 0;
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

// How many chapters, server threads, and how many requests in at once the
// server waits for.
#ifdef _WIN32
// Under Wine a loopback server inside the test runs out of breath with
// hundreds of threads (bench/wine-rate.sh; with 520 a run of 600 chapters
// outlasts 280 s). The bound of 500 is shown on Linux, by the same code.
constexpr int chapter_count = 200;
constexpr int server_threads = 150;
constexpr int wanted_at_once = 100;
// Requests reach the handler there with gaps of a second and more. The
// client grows its requests in flight from 32 with each answer, so 100 at
// once come after some 70 answers: the book has room for both.
constexpr auto quiet_before_letting_go = std::chrono::seconds(3);
#else
constexpr auto quiet_before_letting_go = std::chrono::milliseconds(300);
constexpr int chapter_count = 1200;
constexpr int server_threads = 700;
constexpr int wanted_at_once = 500;
#endif
// Well within the stall time-out below: a request the client gave up on would
// still count here, and the server would see more than the client keeps.
constexpr auto gathering_patience = std::chrono::seconds(40);

TEST_F(ChapterConcurrency, ServerSeesManyChaptersAtOnceButNeverMoreThan500) {
  const auto chapters = short_chapters(chapter_count);
  InFlight in_flight(wanted_at_once, gathering_patience, quiet_before_letting_go,
                     std::chrono::milliseconds(200));
  // More server threads than the bound or the chapters, so only the client can hold the count down.
  BookSite site(
      chapters,
      [&in_flight](const ChapterRequest&, httplib::Response&) {
        in_flight.hold_answer();
        return false;
      },
      server_threads);
  bookspider::Limits limits = quick_limits();
  // The test server's listen backlog is short: a burst of connects may wait for a SYN resend.
  limits.connect_timeout = std::chrono::seconds(10);
  limits.stall_timeout = std::chrono::seconds(60);
  bookspider::BiQuGe spider(site.base_url(), limits);

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors.substr(0, 2000);
  EXPECT_LE(in_flight.most(), 500);
  EXPECT_GE(in_flight.most(), wanted_at_once);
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
