#include "bookspider/net/site_pace.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bookspider/net/limits.h"

namespace bookspider {
namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Credit gathers for this long at most, so that after a quiet spell the
// requests still go out at the rate rather than in one burst.
constexpr duration<double> credit_span{0.05};

double seconds_between(SitePace::Clock::time_point from, SitePace::Clock::time_point to) {
  return duration<double>(to - from).count();
}

}  // namespace

SitePace::SitePace(Settings settings) : settings_(settings), window_(settings.first_window) {
  if (settings_.rate_cap > 0) {
    settings_.slowest_rate = std::min(settings_.slowest_rate, settings_.rate_cap);
    paced_ = true;
    rate_ = settings_.rate_cap;
  }
}

double SitePace::capped(double rate) const {
  return settings_.rate_cap > 0 ? std::min(rate, settings_.rate_cap) : rate;
}

bool SitePace::may_start(Clock::time_point now, std::size_t in_flight) const {
  if (!paced_) return in_flight < window_;
  if (now < hold_until_ || in_flight >= in_flight_limit()) return false;
  const double gathered = credit_ + rate_ * std::max(0.0, seconds_between(credited_at_, now));
  return gathered >= 1;
}

void SitePace::started(Clock::time_point now) {
  if (!paced_) return;
  const double most = std::max(1.0, rate_ * credit_span.count());
  credit_ = std::min(most, credit_ + rate_ * std::max(0.0, seconds_between(credited_at_, now)));
  credited_at_ = now;
  credit_ -= 1;
}

void SitePace::answered(Clock::time_point now, Clock::time_point sent) {
  const double took = std::max(0.0, seconds_between(sent, now));
  answer_seconds_ = answer_seconds_ == 0 ? took : 0.875 * answer_seconds_ + 0.125 * took;
  pages_refused_in_row_ = 0;
  if (!paced_ || now < measured_until_) {
    ++window_;
    recent_answers_.push_back(now);
    const double answered = answered_in_last_second(now);
    if (paced_) rate_ = capped(std::max(rate_, answered));
    return;
  }
  recent_answers_.clear();
  const double rate_before_answer = rate_;
  const bool well_below = refused_rate_ == 0 || rate_ < 0.9 * refused_rate_;
  rate_ = capped(rate_ + (well_below ? settings_.fast_increase : settings_.slow_increase));
  // Sent before the latest drop: it may bring the rate back, never past
  // where the site refused it.
  if (sent < slowed_at_) rate_ = std::min(rate_, std::max(dropped_from_, rate_before_answer));
}

void SitePace::refused(Clock::time_point now, Clock::time_point sent,
                       std::optional<std::chrono::seconds> retry_after) {
  hold(now, sent,
       retry_after ? std::min<milliseconds>(*retry_after, settings_.longest_wait)
                   : settings_.default_wait);
}

void SitePace::hold(Clock::time_point now, Clock::time_point sent, milliseconds wait) {
  ++refusals_;
  hold_until_ = std::max(hold_until_, now + wait);
  if (paced_ && sent < slowed_at_) return;  // sent at the rate already dropped
  drop_rate(now);
  credit_ = 1;  // the first request after the wait may go at once
  credited_at_ = hold_until_;
}

void SitePace::refused_by_page(Clock::time_point now, Clock::time_point sent) {
  if (++pages_refused_in_row_ >= busy_pages_before_wait) {
    // No page came between: the site means it, as with a 429.
    hold(now, sent, settings_.busy_pages_wait);
    return;
  }
  ++refusals_;
  if (paced_ && (sent < slowed_at_ || now - slowed_at_ < std::chrono::seconds(1))) return;
  // Not taken for the rate the site stands (as a refusal's rate is): the
  // answers that follow raise the rate at the quick step.
  const double limit = refused_rate_;
  drop_rate(now);
  refused_rate_ = limit;
  credit_ = std::min(credit_, 1.0);
  credited_at_ = std::max(credited_at_, now);
}

void SitePace::drop_rate(Clock::time_point now) {
  if (paced_) {
    dropped_from_ = rate_;
    refused_rate_ = rate_;
    rate_ = std::max(settings_.slowest_rate, rate_ * settings_.decrease);
  } else {
    rate_ = std::max(settings_.slowest_rate, answered_in_last_second(now));
    dropped_from_ = std::numeric_limits<double>::infinity();  // there was no rate to keep under
    measured_until_ = std::max(hold_until_, now);
  }
  paced_ = true;
  slowed_at_ = now;
}

milliseconds SitePace::next_start_in(Clock::time_point now, milliseconds longest) const {
  if (!paced_) return milliseconds::zero();
  if (now < hold_until_) {
    return std::min(longest, duration_cast<milliseconds>(hold_until_ - now) + milliseconds(1));
  }
  const double gathered = credit_ + rate_ * std::max(0.0, seconds_between(credited_at_, now));
  if (gathered >= 1) return milliseconds::zero();
  const double seconds = (1 - gathered) / rate_;
  return std::min(longest, milliseconds(static_cast<long long>(std::ceil(seconds * 1000))));
}

milliseconds SitePace::wait_left(Clock::time_point now) const {
  if (now >= hold_until_) return milliseconds::zero();
  return duration_cast<milliseconds>(hold_until_ - now) + milliseconds(1);
}

std::size_t SitePace::in_flight_limit() const {
  constexpr auto most = static_cast<std::size_t>(max_concurrent_chapters);
  if (!paced_) return std::min(window_, most);
  if (answer_seconds_ == 0) return most;
  // Twice what the rate keeps in flight for the time an answer takes.
  const double needed = std::ceil(2 * rate_ * answer_seconds_) + 1;
  return static_cast<std::size_t>(std::clamp(needed, 1.0, static_cast<double>(most)));
}

double SitePace::answered_in_last_second(Clock::time_point now) {
  while (!recent_answers_.empty() && now - recent_answers_.front() > std::chrono::seconds(1)) {
    recent_answers_.pop_front();
  }
  return static_cast<double>(recent_answers_.size());
}

}  // namespace bookspider
