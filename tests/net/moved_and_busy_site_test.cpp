// A search page that moved (301, 302) still gets the form as a POST, and a
// chapter list the site refuses for a moment (429) is asked again once the
// site's wait is over.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "bookspider/run/biquge.h"
#include "loopback_server.h"
#include "site_pages.h"

namespace bookspider {
namespace {

using Clock = std::chrono::steady_clock;

const std::string form_body = "searchkey=%E4%B9%A6";  // "书", as the form sends it

struct MoveRow {
  const char* name;
  int status;
};

void PrintTo(const MoveRow& row, std::ostream* out) { *out << row.name; }

class MovedSearchPage : public testing::TestWithParam<MoveRow> {};

// The old address sends every request to the new one; the new one lists a
// hit only for the form posted there, as the site's search does.
TEST_P(MovedSearchPage, FormIsPostedToTheNewAddress) {
  testsite::LoopbackServer server;
  std::mutex mutex;
  std::vector<std::string> seen;  // "<method> <path> <body>" of each request
  const auto record = [&](const httplib::Request& request) {
    const std::lock_guard lock(mutex);
    seen.push_back(request.method + " " + request.path + " " + request.body);
  };
  const int status = GetParam().status;
  server.server().Post("/modules/article/waps.php",
                       [&](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         response.status = status;
                         response.set_header("Location",
                                             server.base_url() + "new/modules/article/waps.php");
                       });
  const auto answer = [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    const bool form_posted = request.method == "POST" && request.body == form_body;
    response.set_content(
        form_posted ? testsite::search_page({{"书", server.base_url() + "book/1/", "第一章", "某人", "24-01-01"}})
                    : testsite::search_page({}),
        "text/html; charset=utf-8");
  };
  server.server().Post("/new/modules/article/waps.php", answer);
  server.server().Get("/new/modules/article/waps.php", answer);
  server.start();
  BiQuGe biquge(server.base_url());

  const auto hits = biquge.search_book("书");

  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].book_name, "书");
  EXPECT_EQ(hits[0].book_url, server.base_url() + "book/1/");
  const std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /modules/article/waps.php " + form_body,
                                            "POST /new/modules/article/waps.php " + form_body}));
  EXPECT_EQ(biquge.session.last_url(), server.base_url() + "new/modules/article/waps.php");
  EXPECT_EQ(biquge.session.last_status(), 200);
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedSearchPage,
                         testing::Values(MoveRow{"MovedPermanently", 301}, MoveRow{"Found", 302}),
                         [](const testing::TestParamInfo<MoveRow>& info) {
                           return std::string(info.param.name);
                         });

// A chapter list answered 429 for the first `refusals` requests, each asking for
// `retry_after`; the times of the requests it saw.
class BusyListSite {
 public:
  BusyListSite(int refusals, std::string retry_after) {
    server_.server().Get("/book/", [this, refusals, retry_after](const httplib::Request&,
                                                                 httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      times_.push_back(Clock::now());
      if (static_cast<int>(times_.size()) <= refusals) {
        response.status = 429;
        if (!retry_after.empty()) response.set_header("Retry-After", retry_after);
        response.set_content("<html><body>slow down</body></html>", "text/html");
        return;
      }
      response.set_content(
          testsite::chapter_list_page("书", {{"chapter/0.html", "第一章"}, {"chapter/1.html", "第二章"}}),
          "text/html; charset=utf-8");
    });
    server_.start();
  }

  std::string base_url() const { return server_.base_url(); }
  std::vector<Clock::time_point> times() {
    const std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  testsite::LoopbackServer server_;  // last: stopped before what its handler uses goes
};

// A refusal's Retry-After and the wait the session keeps before it asks again.
struct WaitRow {
  const char* name;
  const char* retry_after;
  std::chrono::milliseconds longest_site_wait;
  std::chrono::milliseconds wait;  // at least this long between the two requests
};

void PrintTo(const WaitRow& row, std::ostream* out) { *out << row.name; }

class BusyChapterListWait : public testing::TestWithParam<WaitRow> {};

TEST_P(BusyChapterListWait, IsAskedAgainAfterTheWaitTheSiteNamed) {
  const WaitRow& row = GetParam();
  BusyListSite site(1, row.retry_after);
  Limits limits;
  limits.longest_site_wait = row.longest_site_wait;
  BiQuGe biquge(site.base_url(), limits);

  const auto chapters = biquge.get_chapter_list(site.base_url() + "book/");

  EXPECT_EQ(chapters, (std::vector<ChapterLink>{{site.base_url() + "chapter/0.html", "第一章"},
                                                {site.base_url() + "chapter/1.html", "第二章"}}));
  const auto times = site.times();
  ASSERT_EQ(times.size(), 2u);
  const auto gap = times[1] - times[0];
  EXPECT_GE(gap, row.wait);
  EXPECT_LT(gap, std::chrono::seconds(30));  // not the default request time-out's worth
  EXPECT_EQ(biquge.session.last_status(), 200);
}

// Without the header the first wait is 1 s, so the longer rows show that
// the header is read. The last row's seconds overflow a count of milliseconds.
INSTANTIATE_TEST_SUITE_P(
    RetryAfter, BusyChapterListWait,
    testing::Values(
        WaitRow{"OneSecond", "1", std::chrono::seconds(60), std::chrono::seconds(1)},
        WaitRow{"ThreeSeconds", "3", std::chrono::seconds(60), std::chrono::seconds(3)},
        WaitRow{"LongerThanTheLongestWait", "3600", std::chrono::seconds(2),
                std::chrono::seconds(2)},
        WaitRow{"TooLongForMilliseconds", "9223372036854776", std::chrono::seconds(2),
                std::chrono::seconds(2)}),
    [](const testing::TestParamInfo<WaitRow>& info) { return std::string(info.param.name); });

TEST(BusyChapterList, RefusalThatOutlastsTheRequestTimeoutStands) {
  BusyListSite site(1000, "1");
  Limits limits;
  limits.request_timeout = std::chrono::seconds(3);
  BiQuGe biquge(site.base_url(), limits);

  const auto began = Clock::now();
  const auto chapters = biquge.get_chapter_list(site.base_url() + "book/");

  EXPECT_TRUE(chapters.empty());
  EXPECT_EQ(biquge.session.last_status(), 429);
  // Asked again while the waits fit the time-out, then given up on.
  const std::size_t asked = site.times().size();
  EXPECT_GE(asked, 2u);
  EXPECT_LE(asked, 4u);
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(30));
}

}  // namespace
}  // namespace bookspider
