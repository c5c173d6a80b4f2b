#pragma once

#include <chrono>
#include <cstddef>

namespace bookspider {

// Bounds on network waits and retries. The defaults suit a reader on a slow
// line; tests shorten them so that faults show up quickly.
struct Limits {
  // A connection that cannot be made within this time fails.
  std::chrono::seconds connect_timeout{20};
  // A transfer that receives no byte for this long fails (whole seconds: curl's unit).
  std::chrono::seconds stall_timeout{30};
  // A response body larger than this fails, so a hostile page cannot exhaust memory.
  std::size_t max_body_bytes = std::size_t{16} << 20;
  // Passes after the first one that fetch failed chapters again.
  int retry_passes = 4;
  // Pause before the first retry pass, doubled before each further one (1 + 2 + 4 + 8 s),
  // so a site that answered a burst with 429 or 503 gets a moment to recover.
  std::chrono::milliseconds first_retry_delay{1000};
};

}  // namespace bookspider
