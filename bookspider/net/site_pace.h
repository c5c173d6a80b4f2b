#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace bookspider {

// How fast a run sends new chapter requests to a site that limits them.
//
// Until the site first refuses (429 or 503), nothing is paced: requests go as
// fast as the permits allow, so a site without a limit costs nothing. A
// refusal is a request to slow down:
// - no request starts until the wait the site asked for (Retry-After, capped)
//   or, when it named none, a default wait, has passed;
// - the rate of new requests drops: at the first refusal to what the site
//   answered in the last second (counting, until the wait is over, the
//   answers to requests already sent: small refusals often come back before
//   the pages), later to `decrease` of the rate. Refusals of
//   requests sent before the last drop reflect the old rate and cost nothing more;
// - every answer that is not a refusal raises the rate: by `fast_increase` of
//   a request a second while the rate is well below where the site last
//   refused, by `slow_increase` near and beyond it, so that the rate soon
//   comes back and then probes gently (answers come at the rate, so these
//   are shares of the rate gained each second);
// - the requests in flight are bounded by what the rate needs for the time an
//   answer takes, twice over, so they fall and rise with it.
// Answers to requests sent before the latest drop of the rate raise it no
// further than the rate it dropped from.
// Used on the run's loop thread only; time comes in from the caller.
class SitePace {
 public:
  using Clock = std::chrono::steady_clock;

  // Busy pages in a row, with no answer between, that hold the requests as a 429 does.
  static constexpr int busy_pages_before_wait = 2;

  struct Settings {
    std::chrono::milliseconds default_wait{1000};  // a refusal that names no wait
    std::chrono::milliseconds longest_wait{60000};  // a longer Retry-After is cut to this
    std::chrono::milliseconds busy_pages_wait{1000};  // busy pages in a row (refused_by_page)
    std::size_t first_window = 32;
    double decrease = 0.85;
    double fast_increase = 0.25;
    double slow_increase = 0.03;
    double slowest_rate = 0.2;  // requests per second: the site is asked now and then at least
    // A rate the site asks its clients to keep to (0: none): paced from the
    // first request, never above it.
    double rate_cap = 0;
  };

  SitePace() : SitePace(Settings{}) {}
  explicit SitePace(Settings settings);

  // Whether one more request may start now, with `in_flight` requests going.
  // When it may, the caller starts it and calls started().
  bool may_start(Clock::time_point now, std::size_t in_flight) const;
  void started(Clock::time_point now);
  // A request sent at `sent` was answered, and not with a refusal.
  void answered(Clock::time_point now, Clock::time_point sent);
  // A request sent at `sent` was refused; `retry_after` is the wait the site asked for.
  void refused(Clock::time_point now, Clock::time_point sent,
               std::optional<std::chrono::seconds> retry_after);

  // A request sent at `sent` was answered with a page that says the site is
  // busy (a 200 that is no page of the book; the caller reads it before it
  // tells answered from this, so such a page never raises the rate). One
  // names no wait and may stand for no more than a stray busy moment of the
  // site: the rate drops as for a refusal, at most once a second and without
  // holding the requests back, and climbs back at the quick step, so a site
  // that does this now and then costs a few percent of its rate. Busy pages
  // with no other answer between (busy_pages_before_wait in a row) are taken
  // as a refusal is: the requests wait busy_pages_wait and the rate drops.
  void refused_by_page(Clock::time_point now, Clock::time_point sent);

  // How long until may_start can say yes again, at most `longest`; zero
  // while requests may start.
  std::chrono::milliseconds next_start_in(Clock::time_point now,
                                          std::chrono::milliseconds longest) const;
  // What is left of the wait the site asked for; zero when it asked none.
  std::chrono::milliseconds wait_left(Clock::time_point now) const;
  bool paced() const { return paced_; }
  double rate() const { return paced_ ? rate_ : 0; }  // requests per second; 0 when unpaced
  std::size_t in_flight_limit() const;
  std::size_t refusals() const { return refusals_; }

 private:
  double answered_in_last_second(Clock::time_point now);
  double capped(double rate) const;
  void drop_rate(Clock::time_point now);
  void hold(Clock::time_point now, Clock::time_point sent, std::chrono::milliseconds wait);

  Settings settings_;
  bool paced_ = false;
  double rate_ = 0;
  double refused_rate_ = 0;  // the rate at the latest refusal while paced; 0: none yet
  std::size_t window_ = 0;   // in flight while unpaced: grows with the answers
  double credit_ = 1;  // requests that may start now; at most one second's worth (and one)
  Clock::time_point credited_at_{};
  Clock::time_point hold_until_{};
  Clock::time_point slowed_at_{};  // the last drop of the rate
  std::deque<Clock::time_point> recent_answers_;  // within the last second, while measured
  Clock::time_point measured_until_{};  // the end of the first refusal's wait
  double answer_seconds_ = 0;  // a smoothed answer time, once one came
  std::size_t refusals_ = 0;
  int pages_refused_in_row_ = 0;  // busy pages since the latest answer
  double dropped_from_ = 0;       // the rate before the latest drop
};

}  // namespace bookspider
