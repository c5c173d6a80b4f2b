#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "bookspider/run/download_progress.h"

namespace bookdownload {

// True when standard output is a terminal (a console on Windows), not a file or pipe.
bool output_is_terminal();

// The progress of a download on the command line. On a terminal one line is
// redrawn in place ('\r'); into a file or a pipe, where '\r' would pile up,
// plain lines are written, one when the phase changes and at most one a
// second otherwise, so a log of a long run stays short.
class TerminalProgress {
 public:
  using Clock = std::chrono::steady_clock;

  TerminalProgress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  ~TerminalProgress() { finish(); }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void show(const bookspider::DownloadProgress& progress, Clock::time_point now = Clock::now());
  // Ends the line being redrawn, so that what follows starts on a line of its own.
  void finish();

 private:
  void redraw(const std::string& text);

  std::ostream& out_;
  const bool terminal_;
  std::string last_text_;
  std::size_t drawn_columns_ = 0;  // the width of the line on the terminal now
  bool has_phase_ = false;
  bookspider::DownloadPhase last_phase_ = bookspider::DownloadPhase::chapter_list;
  Clock::time_point last_line_{};
};

}  // namespace bookdownload
