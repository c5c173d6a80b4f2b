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
//   answered in the last second, later to `decrease` of the rate. Refusals of
//   requests sent before the last drop reflect the old rate and cost nothing more;
// - every answer that is not a refusal raises the rate by `increase` of a
//   request per second, so the rate grows by that share of itself each second
//   while the site keeps answering;
// - the requests in flight are bounded by what the rate needs for the time an
//   answer takes, twice over, so they fall and rise with it.
// Used on the run's loop thread only; time comes in from the caller.
class SitePace {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    std::chrono::milliseconds default_wait{1000};  // a refusal that names no wait
    std::chrono::milliseconds longest_wait{60000};  // a longer Retry-After is cut to this
    double decrease = 0.8;
    double increase = 0.1;
    double slowest_rate = 0.2;  // requests per second: the site is asked now and then at least
  };

  SitePace() = default;
  explicit SitePace(Settings settings) : settings_(settings) {}

  // Whether one more request may start now, with `in_flight` requests going.
  // When it may, the caller starts it and calls started().
  bool may_start(Clock::time_point now, std::size_t in_flight) const;
  void started(Clock::time_point now);
  // A request sent at `sent` was answered, and not with a refusal.
  void answered(Clock::time_point now, Clock::time_point sent);
  // A request sent at `sent` was refused; `retry_after` is the wait the site asked for.
  void refused(Clock::time_point now, Clock::time_point sent,
               std::optional<std::chrono::seconds> retry_after);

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

  Settings settings_;
  bool paced_ = false;
  double rate_ = 0;
  double credit_ = 1;  // requests that may start now; at most one second's worth (and one)
  Clock::time_point credited_at_{};
  Clock::time_point hold_until_{};
  Clock::time_point slowed_at_{};  // the last drop of the rate
  std::deque<Clock::time_point> recent_answers_;  // within the last second, while unpaced
  double answer_seconds_ = 0;  // a smoothed answer time, once one came
  std::size_t refusals_ = 0;
};

}  // namespace bookspider
