// SitePace with time points handed in: how long a refusal holds requests,
// where the rate drops to and how it climbs, and how many requests it lets
// be in flight. No test sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "bookspider/net/limits.h"
#include "bookspider/net/site_pace.h"

namespace {

using bookspider::SitePace;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Time = SitePace::Clock::time_point;

// A fixed origin far from the clock's epoch, so that times before it are valid too.
const Time t0 = Time{} + std::chrono::hours(1000);

Time at(double s) {
  return t0 + std::chrono::duration_cast<SitePace::Clock::duration>(std::chrono::duration<double>(s));
}

// Requests that may start, one after another, between `from` and `to` in
// steps of 10 ms, each started as soon as it may, none answered.
int starts_between(SitePace& pace, double from, double to) {
  int started = 0;
  for (double s = from; s < to; s += 0.01) {
    while (pace.may_start(at(s), 0)) {
      pace.started(at(s));
      ++started;
      if (started > 10000) return started;  // a pace that never blocks
    }
  }
  return started;
}

// Before any refusal nothing is paced by time: only the requests in flight
// are bounded, starting small and growing by one with each answer, up to the
// permits' bound, so a site without a limit is soon asked at full speed.
TEST(SitePace, UnpacedGrowsTheRequestsInFlightWithTheAnswers) {
  SitePace pace({.first_window = 8});
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(pace.may_start(at(0), i));
    pace.started(at(0));
  }
  EXPECT_FALSE(pace.may_start(at(0), 8));
  EXPECT_FALSE(pace.may_start(at(10), 8));  // time alone opens nothing

  double now = 0.001;
  for (int answers = 1; answers <= 1000; ++answers, now += 0.001) pace.answered(at(now), at(0));
  EXPECT_TRUE(pace.may_start(at(now), 8 + 999));
  EXPECT_EQ(pace.in_flight_limit(), static_cast<std::size_t>(bookspider::max_concurrent_chapters));
  EXPECT_FALSE(pace.paced());
  EXPECT_EQ(pace.rate(), 0);
  EXPECT_EQ(pace.next_start_in(at(now), milliseconds(50)), milliseconds::zero());
  EXPECT_EQ(pace.wait_left(at(now)), milliseconds::zero());
  EXPECT_EQ(pace.refusals(), 0u);
}

struct HoldCase {
  const char* name;
  std::optional<seconds> retry_after;
  double held_seconds;  // what the pace must hold for
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class RefusalHold : public testing::TestWithParam<HoldCase> {};

TEST_P(RefusalHold, NoRequestStartsUntilTheWaitIsOver) {
  const HoldCase& c = GetParam();
  SitePace pace({.default_wait = milliseconds(700), .longest_wait = seconds(5)});
  pace.refused(at(0), at(-0.05), c.retry_after);

  EXPECT_TRUE(pace.paced());
  EXPECT_EQ(pace.refusals(), 1u);
  EXPECT_FALSE(pace.may_start(at(0), 0));
  EXPECT_FALSE(pace.may_start(at(c.held_seconds - 0.01), 0));
  EXPECT_TRUE(pace.may_start(at(c.held_seconds + 0.001), 0));
  const auto held = milliseconds(static_cast<long long>(c.held_seconds * 1000));
  EXPECT_NEAR(pace.wait_left(at(0)).count(), held.count(), 2);
  EXPECT_EQ(pace.wait_left(at(c.held_seconds + 0.001)), milliseconds::zero());
  // The loop is told how long to sleep, but never longer than it asks.
  EXPECT_NEAR(pace.next_start_in(at(0), seconds(60)).count(), held.count(), 2);
  EXPECT_EQ(pace.next_start_in(at(0), milliseconds(50)), milliseconds(50));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, RefusalHold,
    testing::Values(HoldCase{"RetryAfterTwoSeconds", seconds(2), 2.0},
                    HoldCase{"NoRetryAfterTakesTheDefault", std::nullopt, 0.7},
                    HoldCase{"LongRetryAfterIsCutToTheLongestWait", seconds(3600), 5.0}),
    [](const testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST(SitePace, ALaterShorterRefusalDoesNotShortenTheHold) {
  SitePace pace;
  pace.refused(at(0), at(-0.1), seconds(3));
  pace.refused(at(0.5), at(0.4), seconds(1));
  EXPECT_FALSE(pace.may_start(at(2.9), 0));
  EXPECT_TRUE(pace.may_start(at(3.01), 0));
}

struct DropCase {
  const char* name;
  int answers_in_last_second;
  int answers_before;  // answered more than a second before the refusal
  double rate;         // the rate right after the refusal
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class RateAfterFirstRefusal : public testing::TestWithParam<DropCase> {};

TEST_P(RateAfterFirstRefusal, IsWhatTheSiteAnsweredInTheLastSecond) {
  const DropCase& c = GetParam();
  SitePace pace({.slowest_rate = 0.2});
  for (int i = 0; i < c.answers_before; ++i) pace.answered(at(2.0 + 0.01 * i), at(1.9));
  for (int i = 0; i < c.answers_in_last_second; ++i) pace.answered(at(4.1 + 0.01 * i), at(4.0));
  pace.refused(at(5.0), at(4.9), seconds(1));
  EXPECT_DOUBLE_EQ(pace.rate(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RateAfterFirstRefusal,
    testing::Values(DropCase{"TwelveRecent", 12, 0, 12.0},
                    DropCase{"OlderAnswersDoNotCount", 3, 40, 3.0},
                    DropCase{"NoneAnsweredFallsToTheSlowestRate", 0, 40, 0.2}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// Refusals are small and often come back before the pages of the same
// burst: the answers that arrive while the first wait lasts still count
// towards the rate, and those after it only raise it as usual.
TEST(SitePace, AnswersDuringTheFirstWaitCountTowardsTheRate) {
  SitePace pace({.default_wait = seconds(1), .fast_increase = 0.25});
  pace.refused(at(0), at(-0.01), std::nullopt);  // nothing answered yet
  ASSERT_LT(pace.rate(), 1.0);
  for (int i = 0; i < 30; ++i) pace.answered(at(0.01 + 0.01 * i), at(-0.01));
  EXPECT_DOUBLE_EQ(pace.rate(), 30.0);
  pace.answered(at(1.5), at(1.4));  // after the wait: one step up, not a count
  EXPECT_DOUBLE_EQ(pace.rate(), 30.25);
}

TEST(SitePace, AfterTheHoldRequestsGoAtTheRate) {
  SitePace pace;
  for (int i = 0; i < 4; ++i) pace.answered(at(-0.5 + 0.1 * i), at(-0.6));
  pace.refused(at(0), at(-0.1), seconds(1));
  ASSERT_DOUBLE_EQ(pace.rate(), 4.0);

  EXPECT_EQ(starts_between(pace, 0, 1.0), 0);
  // Ten seconds at 4 a second, no burst at the start of them.
  EXPECT_LE(starts_between(pace, 1.0, 1.1), 1);
  const int later = starts_between(pace, 1.1, 11.0);
  EXPECT_GE(later, 37);
  EXPECT_LE(later, 41);
}

TEST(SitePace, RefusalsOfRequestsSentBeforeTheDropCostNothingMore) {
  SitePace pace({.decrease = 0.5});
  for (int i = 0; i < 10; ++i) pace.answered(at(0.05 + 0.1 * i), at(0));
  pace.refused(at(1.0), at(0.95), std::nullopt);
  ASSERT_DOUBLE_EQ(pace.rate(), 10.0);

  // Sent at the old rate, refused after the drop: the rate stays.
  pace.refused(at(1.2), at(0.99), std::nullopt);
  pace.refused(at(1.3), at(0.5), std::nullopt);
  EXPECT_DOUBLE_EQ(pace.rate(), 10.0);
  EXPECT_EQ(pace.refusals(), 3u);
  // But each still holds the next request as the site asked.
  EXPECT_FALSE(pace.may_start(at(2.2), 0));

  // Sent after the drop and refused: the rate drops again.
  pace.refused(at(3.0), at(2.5), std::nullopt);
  EXPECT_DOUBLE_EQ(pace.rate(), 5.0);
}

TEST(SitePace, AnswersRaiseTheRateAndRefusalsNeverDropItBelowTheSlowest) {
  SitePace pace({.decrease = 0.5, .fast_increase = 0.1, .slowest_rate = 0.2});
  pace.refused(at(0), at(-0.1), seconds(1));
  ASSERT_DOUBLE_EQ(pace.rate(), 0.2);
  double before = pace.rate();
  for (int i = 0; i < 30; ++i) {
    pace.answered(at(1.0 + 0.1 * i), at(0.9 + 0.1 * i));
    EXPECT_GT(pace.rate(), before);
    before = pace.rate();
  }
  EXPECT_NEAR(pace.rate(), 0.2 + 30 * 0.1, 1e-9);
  // Many refusals of requests sent after each drop: never below the slowest rate.
  for (int i = 0; i < 20; ++i) pace.refused(at(10.0 + i), at(9.99 + i), std::nullopt);
  EXPECT_DOUBLE_EQ(pace.rate(), 0.2);
  // The site is still asked now and then.
  EXPECT_GE(starts_between(pace, 31.0, 51.0), 3);
}

// Below where the site last refused, answers bring the rate back quickly;
// near and beyond it they raise it gently, so the next refusal comes late.
TEST(SitePace, RateComesBackQuicklyThenProbesGently) {
  SitePace pace({.decrease = 0.5, .fast_increase = 1.0, .slow_increase = 0.01});
  for (int i = 0; i < 40; ++i) pace.answered(at(0.5), at(0.49));
  pace.refused(at(1.0), at(0.99), std::nullopt);  // unpaced: drops to the 40 answered
  pace.refused(at(3.0), at(2.5), std::nullopt);   // paced at 40: refused there, drops to 20
  ASSERT_DOUBLE_EQ(pace.rate(), 20.0);
  double now = 4.0;
  int answers = 0;
  for (; pace.rate() < 36.0; ++answers, now += 0.01) pace.answered(at(now), at(now - 0.01));
  EXPECT_EQ(answers, 16);  // one request a second per answer while well below 40
  for (int i = 0; i < 100; ++i, now += 0.01) pace.answered(at(now), at(now - 0.01));
  EXPECT_NEAR(pace.rate(), 36.0 + 100 * 0.01, 1e-9);
}

struct InFlightCase {
  const char* name;
  double answer_seconds;
  int answers;  // sets the rate when they came within the last second
  bool recent;
};

void PrintTo(const InFlightCase& c, std::ostream* out) { *out << c.name; }

class InFlightLimit : public testing::TestWithParam<InFlightCase> {};

TEST_P(InFlightLimit, FollowsTheRateTimesTheAnswerTime) {
  const InFlightCase& c = GetParam();
  SitePace pace;
  const double answered_at = c.recent ? 9.5 : 8.0;
  for (int i = 0; i < c.answers; ++i) {
    pace.answered(at(answered_at), at(answered_at - c.answer_seconds));
  }
  pace.refused(at(10.0), at(10.0 - c.answer_seconds), seconds(1));
  const double rate = pace.rate();
  const std::size_t limit = pace.in_flight_limit();

  // Room for what the rate keeps in flight over one answer, and not many times that.
  const double needed = rate * c.answer_seconds;
  EXPECT_GE(static_cast<double>(limit), needed);
  EXPECT_LE(static_cast<double>(limit), 2 * needed + 2);
  EXPECT_GE(limit, 1u);
  // The bound holds even while the rate would allow a start.
  EXPECT_TRUE(pace.may_start(at(11.0), limit - 1));
  EXPECT_FALSE(pace.may_start(at(11.0), limit));
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndAnswerTimes, InFlightLimit,
    testing::Values(InFlightCase{"QuickAnswersFewInFlight", 0.05, 4, true},
                    InFlightCase{"SlowAnswersMoreInFlight", 3.0, 4, true},
                    InFlightCase{"HighRateSlowAnswers", 2.0, 40, true},
                    InFlightCase{"SlowestRate", 1.0, 4, false}),
    [](const testing::TestParamInfo<InFlightCase>& info) { return std::string(info.param.name); });

TEST(SitePace, InFlightLimitRisesWithTheRate) {
  SitePace pace;
  for (int i = 0; i < 2; ++i) pace.answered(at(0.5), at(0.0));
  pace.refused(at(1.0), at(0.5), seconds(1));
  const std::size_t first = pace.in_flight_limit();
  for (int i = 0; i < 100; ++i) pace.answered(at(2.0 + 0.01 * i), at(1.5 + 0.01 * i));
  EXPECT_GT(pace.in_flight_limit(), first);
  const std::size_t raised = pace.in_flight_limit();
  pace.refused(at(5.0), at(4.9), std::nullopt);
  EXPECT_LT(pace.in_flight_limit(), raised);
}

}  // namespace

namespace {

// A channel's rate cap paces from the first request and is never passed,
// however fast the site answers.
TEST(SitePace, ACappedRateIsKeptFromTheStart) {
  SitePace pace(SitePace::Settings{.rate_cap = 20});
  EXPECT_TRUE(pace.paced());
  EXPECT_EQ(starts_between(pace, 0, 1), 20);  // one every 50 ms from the first
  for (int i = 0; i < 200; ++i) pace.answered(at(1.0 + i * 0.001), at(1.0));
  EXPECT_DOUBLE_EQ(pace.rate(), 20);
}

// A busy page (a 200 that says the site is asked too often) names no wait:
// while other pages come between, nothing is held back, and the rate drops
// at most once a second, so a few such pages cost a few percent of the rate.
TEST(SitePace, BusyPagesDropTheRateAtMostOnceASecondAndHoldNothing) {
  SitePace pace(SitePace::Settings{.rate_cap = 100});
  pace.refused_by_page(at(0.5), at(0.49));
  EXPECT_DOUBLE_EQ(pace.rate(), 85);
  EXPECT_EQ(pace.wait_left(at(0.5)), milliseconds(0));
  for (double s = 0.6; s < 1.5; s += 0.1) {
    pace.answered(at(s - 0.05), at(s - 0.06));
    pace.refused_by_page(at(s), at(s - 0.01));
  }
  EXPECT_DOUBLE_EQ(pace.rate(), 85 + 9 * 0.25);  // within the second: no further drop
  EXPECT_EQ(pace.wait_left(at(1.5)), milliseconds(0));
  const double before = pace.rate();
  pace.answered(at(1.55), at(1.54));
  pace.refused_by_page(at(1.6), at(1.59));
  EXPECT_DOUBLE_EQ(pace.rate(), (before + 0.25) * 0.85);
  EXPECT_EQ(pace.refusals(), 11u);
  EXPECT_GT(starts_between(pace, 1.6, 2.6), 60);  // requests go on at the rate
}

// The answers to requests sent before a drop bring the rate back no
// further than where it was when the refusal came.
TEST(SitePace, AnswersSentBeforeADropNeverLiftTheRatePastIt) {
  SitePace pace(SitePace::Settings{.rate_cap = 1000});
  pace.refused_by_page(at(0.5), at(0.49));
  pace.answered(at(1.55), at(1.54));
  const double when_refused = pace.rate();
  pace.refused_by_page(at(1.6), at(1.59));
  EXPECT_LT(pace.rate(), when_refused);
  for (int i = 0; i < 2000; ++i) pace.answered(at(1.7), at(1.58));
  EXPECT_DOUBLE_EQ(pace.rate(), when_refused);
  pace.answered(at(1.8), at(1.65));  // sent after it: the rate climbs on
  EXPECT_GT(pace.rate(), when_refused);
}

// Busy pages with no page between are the site refusing: the requests wait
// as for a 429 naming no wait, the rate drops, and the next such run waits again.
TEST(SitePace, BusyPagesInARowHoldTheRequestsAsARefusalDoes) {
  SitePace pace(SitePace::Settings{.rate_cap = 100});
  const double before = pace.rate();
  pace.refused_by_page(at(0.5), at(0.49));
  EXPECT_EQ(pace.wait_left(at(0.5)), milliseconds(0));
  pace.refused_by_page(at(0.6), at(0.55));
  EXPECT_EQ(pace.wait_left(at(0.6)), milliseconds(1001));  // the default wait
  EXPECT_FALSE(pace.may_start(at(1.5), 0));
  EXPECT_LT(pace.rate(), before);
  EXPECT_TRUE(pace.may_start(at(1.61), 0));  // once the wait is over
  pace.refused_by_page(at(1.7), at(1.61));
  EXPECT_EQ(pace.wait_left(at(1.7)), milliseconds(1001));
  // A page between ends the run: the next busy page holds nothing.
  pace.answered(at(2.8), at(2.75));
  pace.refused_by_page(at(2.9), at(2.85));
  EXPECT_EQ(pace.wait_left(at(2.9)), milliseconds(0));
  EXPECT_EQ(pace.refusals(), 4u);
}

}  // namespace
