#pragma once

#include <chrono>

#include "bookspider/run/download_progress.h"

namespace bookspider {

// A run's link to its observer: passes on where the run stands and
// remembers whether the observer asked it to stop. Without an observer the
// run goes on untold.
class RunProgress {
 public:
  explicit RunProgress(const ProgressObserver& observer) : observer_(observer) {}

  // Tells the observer; false once it asked to stop.
  bool tell(const DownloadProgress& now);
  // Tells the observer when the last telling is half an interval old, so
  // that a caller asking often costs the run nothing; false once it asked to stop.
  bool tell_if_due(const DownloadProgress& now);
  bool stopped() const { return stopped_; }

  // Waits `delay`, telling the observer how much is left at least every
  // progress_interval; false when it asked to stop, which ends the wait.
  bool pause(std::chrono::milliseconds delay, DownloadProgress now);

 private:
  const ProgressObserver& observer_;
  std::chrono::steady_clock::time_point last_told_{};
  bool stopped_ = false;
};

}  // namespace bookspider
