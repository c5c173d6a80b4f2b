#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "bookspider/net/progress_interval.h"

namespace bookspider {

// Where a download run stands.
enum class DownloadPhase {
  chapter_list,  // reading the book's chapter list page
  pass,          // a pass of chapter downloads: the first, or a retry of failed chapters
  pause,         // waiting before the next retry pass
  merge,         // joining the chapter files into the book
};

// What a run tells its observer, at least every 100 ms while it lasts.
struct DownloadProgress {
  DownloadPhase phase = DownloadPhase::chapter_list;
  int pass = 0;    // the pass under way, or next after a pause; 1 is the first pass
  int passes = 0;  // the most passes the run makes: 1 + Limits::retry_passes
  std::size_t total = 0;    // chapters in the list (0 while it is read)
  std::size_t written = 0;  // chapters in the book folder so far; only grows
  std::size_t failed = 0;   // chapters of this pass that failed so far; only grows within a pass
  std::chrono::milliseconds pause_left{0};  // in a pause: how long until the next pass
  // The site asked the run to wait (429 or 503): how long until requests go
  // on, and the pace since it first asked, in requests a second (0: unpaced).
  std::chrono::milliseconds site_wait_left{0};
  double pace = 0;
  std::size_t reused = 0;  // chapters taken from an earlier download instead of fetched
};

enum class RunControl { go_on, stop };

// Called on the thread that runs the download. Returning stop ends the run
// soon: no chapter starts any more, transfers in flight are ended, whole
// chapter files stay, and no book file is written.
using ProgressObserver = std::function<RunControl(const DownloadProgress&)>;


}  // namespace bookspider
