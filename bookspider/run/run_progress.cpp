/*
 * Rations calls to the observer and latches its stop: after that it is not called again, and tell
 * and tell_if_due return false.
 */
#include "bookspider/run/run_progress.h"

#include <algorithm>
#include <thread>

namespace bookspider {

bool RunProgress::tell(const DownloadProgress& now) {
  if (!stopped_ && observer_) {
    // Stamped before the call, so time spent inside the observer counts towards the next interval.
    last_told_ = std::chrono::steady_clock::now();
    if (observer_(now) == RunControl::stop) stopped_ = true;
  }
  return !stopped_;
}

bool RunProgress::tell_if_due(const DownloadProgress& now) {
  if (!observer_ || std::chrono::steady_clock::now() - last_told_ < progress_interval / 2) {
    return !stopped_;
  }
  return tell(now);
}

bool RunProgress::pause(std::chrono::milliseconds delay, DownloadProgress now) {
  using clock = std::chrono::steady_clock;
  // A fixed end keeps slow observer calls and long sleeps from adding up over the rounds.
  const auto end = clock::now() + delay;
  now.phase = DownloadPhase::pause;
  for (auto left = delay; left > std::chrono::milliseconds::zero();
       left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now())) {
    now.pause_left = left;
    if (!tell(now)) return false;
    std::this_thread::sleep_for(std::min(left, progress_interval / 2));
  }
  return true;
}

}  // namespace bookspider
