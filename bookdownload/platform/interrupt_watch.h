#pragma once

#include <atomic>
#include <ostream>
#include <thread>

namespace bookdownload {

// Ctrl+C during a download on the command line: the first one asks the run
// to stop as the window's "退出" does (no book file, whole chapter files
// kept), a second one ends the program at once with exit_interrupted. While
// the object lives, Ctrl+C no longer kills the program outright. Make it
// before the threads that should not take the signal: it is held back from
// the thread that makes it and from the threads started after.
// On Windows Ctrl+C keeps its default (the program ends at once).
class InterruptWatch {
 public:
  explicit InterruptWatch(std::ostream& notes);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool stop_requested() const { return stop_requested_.load(); }

 private:
  void watch(std::stop_token stop);

  std::ostream& notes_;
  std::atomic<bool> stop_requested_{false};
  bool armed_ = false;
  std::jthread watcher_;  // last: starts once the rest is ready
};

}  // namespace bookdownload
