/*
 * Runs the reader's session against local servers that stall, send too much, redirect or set
 * cookies, and checks how each request ends. Most tests build a server, start it, point a BiQuGe
 * at it with tight limits, and then search or ask for a chapter list. Failures are read as text
 * through one helper, so the tests check the method, address and reason a user would see. Handlers
 * that hold a request back share an atomic flag with the test, which sets it to let them answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bookspider/run/biquge.h"
#include "recording_site.h"

namespace bookspider {
namespace {

using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Small enough that a test reaches each limit quickly; the body cap of 64 * 1024 is the 65536 that
// the message about an oversized body must name.
Limits short_limits() {
  Limits limits;
  limits.connect_timeout = std::chrono::seconds(2);
  limits.stall_timeout = std::chrono::seconds(1);
  limits.max_body_bytes = 64 * 1024;
  return limits;
}

// Only the library's Error is turned into text; another exception passes through and fails the
// test. A call that succeeds gives "no error", which none of the expected substrings match.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

TEST(SessionSafetyTest, UnreachableSiteFailsAtOnceNamingTheAddress) {
  int closed_port;
  {
    // The probe server is started only to be given a port; it is destroyed at the end of this
    // block, so the number is left with no server of the test behind it.
    testsite::LoopbackServer probe;
    probe.start();
    closed_port = probe.port();
  }
  BiQuGe biquge("http://127.0.0.1:" + std::to_string(closed_port) + "/", short_limits());
  const std::string message = error_of([&] { biquge.search_book("书"); });
  EXPECT_THAT(message, HasSubstr("POST http://127.0.0.1:" + std::to_string(closed_port) +
                                 "/modules/article/waps.php: "));
  EXPECT_THAT(message, HasSubstr("connect"));
}

// The window paints while the search waits: the session calls back often,
// and a callback that says no abandons the request.
TEST(SessionSafetyTest, WaitingRequestCallsBackAndCanBeAbandoned) {
  testsite::LoopbackServer site;
  std::atomic<bool> release{false};
  site.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    // Holds the answer for up to 100 * 20 ms = 2 s, longer than the 1 s stall timeout, so the
    // first search succeeds only if the callback releases it in time.
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    response.set_content("<html><body></body></html>", "text/html");
  });
  site.start();
  BiQuGe biquge(site.base_url(), short_limits());

  int calls = 0;
  biquge.session.on_wait([&] {
    ++calls;
    // The fifth call lets the server answer, so the search cannot finish well without the callback
    // having run; more calls may come before the answer arrives.
    if (calls == 5) release = true;
    return true;
  });
  EXPECT_TRUE(biquge.search_book("书").empty());
  EXPECT_GE(calls, 5);

  // Both are reset before the second search, or the handler would answer at once and the count
  // would start too high.
  release = false;
  calls = 0;
  // Calls 1 and 2 return true and call 3 returns false; a final count of exactly 3 shows that the
  // session does not ask again after a no.
  biquge.session.on_wait([&] { return ++calls < 3; });
  const std::string message = error_of([&] { biquge.search_book("书"); });
  release = true;
  EXPECT_EQ(calls, 3);
  EXPECT_THAT(message, HasSubstr("/modules/article/waps.php: "));
}

TEST(SessionSafetyTest, StalledResponseEndsAfterTheStallTimeout) {
  testsite::LoopbackServer site;
  std::atomic<bool> release{false};
  site.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    response.set_content("<html></html>", "text/html");
  });
  site.start();
  BiQuGe biquge(site.base_url(), short_limits());
  const auto began = Clock::now();
  const std::string message = error_of([&] { biquge.get_chapter_list(site.base_url() + "book/"); });
  // Measured before the handler is released, so only the session's own timeout can have ended the
  // wait.
  const auto waited = Clock::now() - began;
  release = true;
  EXPECT_THAT(message, HasSubstr("GET " + site.base_url() + "book/: Timeout"));
  // Bounded by the stall timeout (1 s), far below the server's 5 s hold.
  EXPECT_LT(waited, std::chrono::seconds(4));
}

TEST(SessionSafetyTest, BodyPastTheCapFailsWithAClearMessage) {
  RecordingSite site;
  // 200 * 1024 = 204800 characters of filler, about three times the cap.
  site.answer_with("<html><body>" + std::string(200 * 1024, 'x') + "</body></html>");
  BiQuGe biquge(site.base_url(), short_limits());
  EXPECT_THAT(error_of([&] { biquge.search_book("书"); }),
              HasSubstr("response body larger than 65536 bytes"));
}

struct RedirectCase {
  const char* name;
  const char* location;
};

class RedirectTest : public testing::TestWithParam<RedirectCase> {};

// The error names the address that was asked for, not the redirect's target, and gives the refused
// scheme as the reason.
TEST_P(RedirectTest, RedirectsLeaveOnlyForHttpOrHttps) {
  testsite::LoopbackServer site;
  site.server().Get("/book/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(GetParam().location);
  });
  site.start();
  BiQuGe biquge(site.base_url(), short_limits());
  const std::string message = error_of([&] { biquge.get_chapter_list(site.base_url() + "book/"); });
  EXPECT_THAT(message, HasSubstr("GET " + site.base_url() + "book/: "));
  EXPECT_THAT(message, HasSubstr("not supported or disabled"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, RedirectTest,
                         testing::Values(RedirectCase{"file", "file:///etc/passwd"},
                                         RedirectCase{"ftp", "ftp://127.0.0.1/x"},
                                         RedirectCase{"gopher", "gopher://127.0.0.1/x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No server is started here: the link itself carries the scheme, so the refusal has to come
// without a redirect.
TEST(SessionSafetyTest, LinksWithOtherSchemesAreRefused) {
  BiQuGe biquge("http://127.0.0.1:1/", short_limits());
  EXPECT_THAT(error_of([&] { biquge.get_chapter_list("file:///etc/passwd"); }),
              HasSubstr("GET file:///etc/passwd: Unsupported protocol"));
}

TEST(SessionSafetyTest, HttpRedirectIsFollowedAndCookiesCarryWithinTheSession) {
  testsite::LoopbackServer site;
  std::string cookie_seen;
  site.server().Post("/modules/article/waps.php",
                     [&](const httplib::Request&, httplib::Response& response) {
                       response.set_header("Set-Cookie", "visit=1; Path=/");
                       response.set_content("<html></html>", "text/html");
                     });
  site.server().Get("/old/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/new/");
  });
  site.server().Get("/new/", [&](const httplib::Request& request, httplib::Response& response) {
    cookie_seen = request.get_header_value("Cookie");
    response.set_content("<dl><dd><a href='1.html'>第一章</a></dd></dl>", "text/html");
  });
  site.start();
  BiQuGe biquge(site.base_url(), short_limits());
  // The search must come first: its answer sets the cookie, with a path that covers /new/ as well.
  biquge.search_book("书");
  // One chapter means the list came from /new/, as /old/ sends only the redirect.
  EXPECT_EQ(biquge.get_chapter_list(site.base_url() + "old/").size(), 1u);
  EXPECT_EQ(cookie_seen, "visit=1");
}

TEST(SessionSafetyTest, ParserFetchesNoExternalDocument) {
  RecordingSite site;
  // The DTD's address is on the recording site itself, so fetching it would show up as a second
  // request beside the list page.
  site.answer_with("<!DOCTYPE html SYSTEM \"" + site.base_url() +
                   "dtd\"><html><body><dl><dd><a href='1.html'>第一章</a></dd></dl></body></html>");
  BiQuGe biquge(site.base_url(), short_limits());
  biquge.get_chapter_list(site.base_url() + "book/");
  EXPECT_EQ(site.received().size(), 1u);
}

}  // namespace
}  // namespace bookspider
