#pragma once

#include <functional>

namespace bookdownload {

// Runs `work` on a thread of its own while this thread (the window's) goes
// on processing Qt's events, so the window keeps painting and answering
// during work that cannot call back often enough to pump them itself (a
// check of many books, each waiting for its site). `tick` runs on this
// thread between, at least every 15 ms and once after `work` has ended:
// where the work's results are taken and shown. Returns when `work` has
// ended, and throws what it threw.
//
// `work` must end by itself within the bounds of its requests; a caller
// that wants it to end sooner tells it so through its own flag, set from an
// event (a click on "停止", the window closing).
void run_pumping_events(const std::function<void()>& work, const std::function<void()>& tick);

}  // namespace bookdownload
