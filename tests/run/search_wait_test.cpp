// A search the site turns away with a 200 page ("两次搜索的间隔时间不得少于
// 30 秒", or a channel's refusal phrase): the search waits as the page asks,
// telling its wait callback, and asks once more; a second refusal is an
// error that says what the site asked. A search of every channel waits only
// within each channel's deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/every_channel_search.h"
#include "loopback_server.h"
#include "plain_channel.h"

namespace {

using namespace std::chrono_literals;

const std::string search_channel = testsite::plain_channel("限搜站", "refusal_phrases = [\"访问过于频繁\"]\n");

std::string interval_page(const std::string& seconds) {
  return "<html><body><p>对不起，两次搜索的间隔时间不得少于 <b>" + seconds +
         "</b> 秒</p></body></html>";
}

// A site that answers its first `refusals` searches (every one, when
// negative) with `refusal`, the others with one hit, on the channel's
// search (GET /s) and the built-in one's (POST modules/article/waps.php).
class WaitingSearchSite {
 public:
  WaitingSearchSite(int refusals, std::string refusal)
      : refusals_(refusals), refusal_(std::move(refusal)) {
    server_.server().Get("/s", [this](const httplib::Request&, httplib::Response& response) {
      answer(response,
             "<html><body><div class=\"hit\"><a href=\"/book/\">青云志</a></div></body></html>");
    });
    server_.server().Post("/modules/article/waps.php", [this](const httplib::Request&,
                                                              httplib::Response& response) {
      answer(response, "<html><body><table><tr><td class=\"even\"><a href=\"" + root() +
                           "book/\">青云志</a></td><td class=\"odd\"><a href=\"/1.html\">第1章</a>"
                           "</td><td class=\"even\">萧鼎</td><td>24-06-01</td></tr></table>"
                           "</body></html>");
    });
    server_.start();
  }
  std::string root() const { return server_.base_url(); }
  int searches() const { return searches_.load(); }

 private:
  void answer(httplib::Response& response, const std::string& hits) {
    const int search = ++searches_;
    const bool refused = refusals_ < 0 || search <= refusals_;
    response.set_content(refused ? refusal_ : hits, "text/html; charset=utf-8");
  }

  const int refusals_;
  const std::string refusal_;
  std::atomic<int> searches_{0};
  testsite::LoopbackServer server_;  // last: stopped before what its handlers use goes
};

bookspider::Channel channel_at(const std::string& root, const std::string& name = "限搜站") {
  bookspider::Channel channel = bookspider::read_channel(search_channel, name + ".toml");
  channel.name = name;
  channel.root = root;
  return channel;
}

bookspider::BiQuGe spider_for(const WaitingSearchSite& site, bool built_in,
                              const bookspider::Limits& limits) {
  if (built_in) return bookspider::BiQuGe(site.root(), limits);
  return bookspider::BiQuGe(channel_at(site.root()), limits);
}

struct WaitRow {
  const char* name;
  std::string refusal;
  bool built_in;
  std::chrono::milliseconds longest_site_wait;
  std::chrono::milliseconds told;  // the wait the callback is told at most
};
void PrintTo(const WaitRow& row, std::ostream* out) { *out << row.name; }

class SearchWait : public testing::TestWithParam<WaitRow> {};

TEST_P(SearchWait, WaitsAsThePageAsksTellingTheCallbackThenAsksOnceMore) {
  const WaitRow& row = GetParam();
  WaitingSearchSite site(1, row.refusal);
  bookspider::Limits limits = quick_limits();
  limits.longest_site_wait = row.longest_site_wait;
  bookspider::BiQuGe spider = spider_for(site, row.built_in, limits);
  std::chrono::milliseconds longest_told{0};
  const bookspider::ScopedWaitCallback waiting(spider.session, [&] {
    longest_told = std::max(longest_told, spider.session.site_wait_left());
    return true;
  });

  const std::vector<bookspider::BookRecord> hits = spider.search_book("青云");

  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.front().book_name, "青云志");
  EXPECT_EQ(site.searches(), 2);
  EXPECT_GT(longest_told, 0ms);
  EXPECT_LE(longest_told, row.told + 1ms);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SearchWait,
    testing::Values(WaitRow{"IntervalSentenceOfTheChannel", interval_page("1"), false, 60s, 1s},
                    WaitRow{"IntervalSentenceOfTheBuiltInSite", interval_page("1"), true, 60s, 1s},
                    // A wait past the longest the program takes for a site's is cut to it.
                    WaitRow{"IntervalPastTheLongestSiteWait", interval_page("600"), false, 300ms,
                            300ms},
                    // A refusal that names no wait waits as for a 429 that names none.
                    WaitRow{"RefusalPhrase", "<html><body>访问过于频繁，请稍后再试</body></html>",
                            false, 60s, bookspider::first_unnamed_wait}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchWait, ASiteThatRefusesAgainFailsTheSearchSayingWhatItAsked) {
  struct Row {
    bool built_in;
    std::string refusal;
    std::chrono::milliseconds longest_site_wait;
    const char* said;
  };
  const Row rows[] = {
      {false, interval_page("1"), 60s, "refused the search again after the 1 s it asked to wait"},
      {true, interval_page("1"), 60s, "refused the search again after the 1 s it asked to wait"},
      // The wait was cut: the message says both.
      {false, interval_page("600"), 300ms,
       "refused the search again after a wait of 1 s (it asked for 600 s)"},
      {false, "<html><body>访问过于频繁</body></html>", 60s,
       "(\"访问过于频繁\"); the site refused the search again after a wait of 1 s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    WaitingSearchSite site(-1, row.refusal);
    bookspider::Limits limits = quick_limits();
    limits.longest_site_wait = row.longest_site_wait;
    bookspider::BiQuGe spider = spider_for(site, row.built_in, limits);
    try {
      spider.search_book("青云");
      ADD_FAILURE() << "a search refused twice gave hits";
    } catch (const bookspider::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(row.said), std::string::npos) << message;
      EXPECT_FALSE(error.advice().empty());
    }
    EXPECT_EQ(site.searches(), 2);
  }
}

// Every channel at once: the refusing channel's wait fits its deadline, or
// it fails at once, saying so, without asking again past its deadline.
TEST(SearchWait, EveryChannelSearchWaitsOnlyWithinTheChannelsDeadline) {
  struct Row {
    std::chrono::milliseconds deadline;
    std::size_t hits;
    int searches;
  };
  for (const Row& row : {Row{5s, 1, 2}, Row{500ms, 0, 1}}) {
    WaitingSearchSite waiting(1, interval_page("1"));
    WaitingSearchSite quick(0, "");
    std::vector<bookspider::ChannelAnswer> answers;
    bookspider::search_every_channel(
        {channel_at(waiting.root(), "限搜站"), channel_at(quick.root(), "快站")}, "青云",
        quick_limits(), row.deadline, [&](bookspider::ChannelAnswer answer) {
          answers.push_back(std::move(answer));
          return true;
        });
    ASSERT_EQ(answers.size(), 2u);
    for (const bookspider::ChannelAnswer& answer : answers) {
      if (answer.channel == 1) {
        EXPECT_EQ(answer.hits.size(), 1u);
        continue;
      }
      EXPECT_EQ(answer.hits.size(), row.hits);
      EXPECT_FALSE(answer.timed_out) << answer.failure;
      if (row.hits == 0) {
        EXPECT_NE(answer.failure.find("asks to wait 1 s before searching again"), std::string::npos)
            << answer.failure;
      }
    }
    EXPECT_EQ(waiting.searches(), row.searches) << row.deadline.count() << " ms";
  }
}

}  // namespace
