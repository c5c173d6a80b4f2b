// A search of every channel at once: each channel's hits as it answers, a
// silent site given up at its deadline without holding the others, a
// failing one named with its reason, and a book's hits from several
// channels kept together.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bookspider/channel/channel_file.h"
#include "bookspider/run/channel_hits.h"
#include "bookspider/run/every_channel_search.h"
#include "loopback_server.h"
#include "search_site.h"

namespace {

using namespace std::chrono_literals;
using bookspider::BookRecord;
using bookspider::ChannelAnswer;
using bookspider::ChannelHit;
using testsite::ListedBook;
using testsite::SearchSite;

// Both timeouts are longer than the 1500 ms and 5 s deadlines passed to search_all, so there a
// silent site is ended by the search's deadline, not by its own request timing out.
bookspider::Limits quick_limits() {
  bookspider::Limits limits;
  limits.connect_timeout = std::chrono::seconds(5);
  limits.request_timeout = 10s;
  return limits;
}

// A channel's place in `channels` is the number its answer carries. It also finds the site in
// `sites`, but only while every channel came in through add(), which appends to both. The sites
// sit behind pointers, so a started one keeps its address when the vector grows.
struct Sites {
  std::vector<std::unique_ptr<SearchSite>> sites;
  std::vector<bookspider::Channel> channels;

  void add(const std::string& name, std::vector<ListedBook> books, std::chrono::milliseconds delay,
           bool silent = false) {
    sites.push_back(std::make_unique<SearchSite>(std::move(books), delay, silent));
    sites.back()->start();
    channels.push_back(bookspider::read_channel(sites.back()->channel_file(name), name + ".toml"));
  }
};

// Gathers the answers in the order they arrive, which need not be the order of the channels;
// callers must look at `channel` to know whose answer they hold. Returning true lets the search go
// on.
std::vector<ChannelAnswer> search_all(const Sites& sites, std::chrono::milliseconds deadline) {
  std::vector<ChannelAnswer> answers;
  bookspider::search_every_channel(sites.channels, "青云", quick_limits(), deadline,
                                   [&](ChannelAnswer answer) {
                                     answers.push_back(std::move(answer));
                                     return true;
                                   });
  return answers;
}

TEST(EveryChannelSearch, EachChannelAnswersOnceAndASilentSiteIsGivenUpWithoutHoldingTheOthers) {
  Sites sites;
  sites.add("快站", {{"青云志", "萧鼎"}, {"青云路", "石章鱼"}}, 0ms);
  sites.add("沉默站", {{"青云志", "萧鼎"}}, 0ms, /*silent=*/true);
  // The delay is well inside the 1500 ms deadline, so a slow site must still be heard in full.
  sites.add("慢站", {{"青云志", "萧鼎"}}, 300ms);
  sites.add("空站", {}, 0ms);

  const std::vector<ChannelAnswer> answers = search_all(sites, 1500ms);

  ASSERT_EQ(answers.size(), 4u);
  // The silent one comes last, given up; every other one answered in full.
  EXPECT_EQ(answers.back().channel, 1u);
  EXPECT_TRUE(answers.back().timed_out);
  EXPECT_TRUE(answers.back().hits.empty());
  EXPECT_FALSE(answers.back().failure.empty());
  // 99 marks a channel not heard from. Channel 1 is skipped below and keeps it; since there are
  // four answers in all, a channel that answered twice would leave another at 99 and fail the
  // comparison.
  std::vector<std::size_t> hits_by_channel(4, 99);
  for (const ChannelAnswer& answer : answers) {
    if (answer.channel == 1) continue;
    EXPECT_FALSE(answer.timed_out) << answer.channel;
    EXPECT_EQ(answer.failure, "") << answer.channel;
    hits_by_channel[answer.channel] = answer.hits.size();
  }
  EXPECT_EQ(hits_by_channel, (std::vector<std::size_t>{2, 99, 1, 0}));
  // Each hit's link is its own site's.
  for (const ChannelAnswer& answer : answers) {
    for (const BookRecord& hit : answer.hits) {
      // rfind with position 0 can match only at the start, so this asks whether the link begins
      // with that site's address.
      EXPECT_EQ(hit.book_url.rfind(sites.sites[answer.channel]->base_url() + "book/", 0), 0u)
          << hit.book_url;
    }
  }
  // The silent site counts one search too: it was asked, and not asked again.
  for (const auto& site : sites.sites) EXPECT_EQ(site->searches(), 1);
}

TEST(EveryChannelSearch, ASiteThatFailsIsNamedWithItsReasonAndNotAsSilent) {
  Sites sites;
  sites.add("好站", {{"青云志", "萧鼎"}}, 0ms);
  testsite::LoopbackServer missing;  // answers 404 to everything
  missing.start();
  // Never started: it only lends a well-formed channel file, whose root is then pointed at the
  // server that answers 404.
  const SearchSite shape({}, 0ms);
  std::string file = shape.channel_file("坏站");
  file.replace(file.find("root = \""), std::string("root = \"").size() + shape.base_url().size(),
               "root = \"" + missing.base_url());
  // Added to `channels` alone, so channel 1 has no entry in `sites.sites` here.
  sites.channels.push_back(bookspider::read_channel(file, "坏站.toml"));

  const std::vector<ChannelAnswer> answers = search_all(sites, 5s);
  ASSERT_EQ(answers.size(), 2u);
  for (const ChannelAnswer& answer : answers) {
    if (answer.channel == 0) {
      EXPECT_EQ(answer.hits.size(), 1u);
    } else {
      EXPECT_FALSE(answer.timed_out);
      EXPECT_NE(answer.failure.find("404"), std::string::npos) << answer.failure;
    }
  }
}

TEST(EveryChannelSearch, StoppingEndsTheSearchesUnderWay) {
  Sites sites;
  sites.add("快站", {{"青云志", "萧鼎"}}, 0ms);
  for (int i = 0; i < 3; ++i) sites.add("沉默站" + std::to_string(i), {}, 0ms, /*silent=*/true);
  std::vector<ChannelAnswer> answers;
  int waits = 0;
  // The reader closes the window once the first answer is in: a minute's
  // deadline does not hold the search.
  bookspider::search_every_channel(
      sites.channels, "青云", quick_limits(), std::chrono::minutes(1),
      [&](ChannelAnswer answer) {
        answers.push_back(std::move(answer));
        return true;
      },
      [&] {
        // Returning false ends the search. The three silent channels then give no answer at all,
        // not even a timed-out one, which is why one answer is expected below.
        ++waits;
        return answers.empty();
      });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front().channel, 0u);
  EXPECT_GE(waits, 1);
}

TEST(ChannelHits, ABooksHitsStandTogetherInTheOrderTheirChannelsAnswered) {
  const auto hit = [](std::string channel, std::string name, std::string author) {
    return ChannelHit{std::move(channel), BookRecord{std::move(name), "", std::move(author), "", ""}};
  };
  std::vector<ChannelHit> table;
  const std::vector<ChannelHit> arriving{
      hit("甲", "青云志", "萧鼎"),   hit("甲", "青云路", "石章鱼"), hit("乙", "青云路", "石章鱼"),
      hit("乙", "青云志", "别人"),   hit("丙", " 青云志", "萧鼎 "), hit("丙", "青云", ""),
      hit("丁", "青云志", "萧鼎"),
  };
  for (const ChannelHit& next : arriving) {
    // A hit goes in after the last one of the same book, or at the end if there is none. Names and
    // authors match without regard to outer spaces, so 丙's " 青云志" goes in at 1 and 丁's at 2, while
    // 乙's 青云志 by another author goes to the end, at 3.
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(bookspider::place_of_hit(table, next.book)),
                 next);
  }
  const std::vector<ChannelHit> expected{
      hit("甲", "青云志", "萧鼎"), hit("丙", " 青云志", "萧鼎 "), hit("丁", "青云志", "萧鼎"),
      hit("甲", "青云路", "石章鱼"), hit("乙", "青云路", "石章鱼"), hit("乙", "青云志", "别人"),
      hit("丙", "青云", ""),
  };
  EXPECT_EQ(table, expected);
}

}  // namespace
