#pragma once

#include <chrono>

namespace bookspider {

// How long at most a thread waiting on the network goes without calling
// back its waiter: a run's observer, a window that keeps painting.
inline constexpr std::chrono::milliseconds progress_interval{100};

}  // namespace bookspider
