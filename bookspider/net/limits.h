#pragma once

#include <chrono>
#include <cstddef>

namespace bookspider {

// How many chapter downloads of one run may hold a permit at once.
inline constexpr std::ptrdiff_t max_concurrent_chapters = 500;

// Bounds on network waits, memory and retries. The defaults suit a reader on a
// slow line; tests shorten them so that faults show up quickly.
struct Limits {
  // A connection that cannot be made within this time fails.
  std::chrono::seconds connect_timeout{20};
  // A request (search, chapter list or chapter) that has not ended within
  // this time fails, however it is going: a site that trickles cannot hold a run.
  std::chrono::milliseconds request_timeout{std::chrono::seconds(120)};
  // A transfer that receives fewer than min_speed_bytes per second for
  // stall_timeout fails (whole seconds: curl's unit).
  std::chrono::seconds stall_timeout{30};
  long min_speed_bytes = 100;
  // A search or chapter list body larger than this fails.
  std::size_t max_body_bytes = std::size_t{16} << 20;
  // A chapter list (all its pages together) of more chapters, or of more
  // bytes of addresses and names, fails: a list that runs on page after page
  // would otherwise hold memory without end. The longest books have some
  // 20,000 chapters of about 100 bytes each.
  std::size_t max_list_chapters = 200'000;
  std::size_t max_list_bytes = std::size_t{64} << 20;
  // A chapter page larger than this fails. A page and the reading of its
  // text take up to 7 times its size, so one of the largest pages fits the
  // memory budget with room beside it for 500 ordinary ones.
  std::size_t max_chapter_bytes = std::size_t{3} << 20;
  // The chapter bodies and their reading a run holds at once: chapters wait
  // for room before they start, and transfers wait before they take more.
  // 500 ordinary pages take a quarter of it.
  std::size_t memory_budget = std::size_t{32} << 20;
  // Passes after the first one that fetch failed chapters again.
  int retry_passes = 4;
  // Pause before the first retry pass, doubled before each further one (1 + 2 + 4 + 8 s),
  // so a site that answered a burst with 429 or 503 gets a moment to recover.
  std::chrono::milliseconds first_retry_delay{1000};
  // A pass whose site has refused every request (429, 503) for this long
  // gives up: its chapters left count as failed, and the next pass tries
  // them after its pause. A site that refuses everything still ends the run.
  // Busy pages in a row (a channel's refusal phrase) hold the requests for a
  // second, or for a sixteenth of this when that is shorter.
  std::chrono::milliseconds refusal_patience{std::chrono::seconds(180)};
  // The longest wait a site's Retry-After is taken for.
  std::chrono::milliseconds longest_site_wait{std::chrono::seconds(60)};
  // A search of every channel at once gives up a channel that has not
  // answered within this time, so one silent site cannot hold the others' hits.
  std::chrono::milliseconds channel_search_deadline{std::chrono::seconds(15)};
};

}  // namespace bookspider
