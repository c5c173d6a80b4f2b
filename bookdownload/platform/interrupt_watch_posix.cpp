#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/platform/interrupt_watch.h"

namespace bookdownload {
namespace {

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch(std::ostream& notes) : notes_(notes) {
  // Held back here and in every thread started from now on, SIGINT waits
  // for the watcher alone; no handler runs in the middle of a transfer.
  const sigset_t set = interrupt_set();
  armed_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
  if (armed_) watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

InterruptWatch::~InterruptWatch() {
  if (!armed_) return;
  watcher_.request_stop();
  if (watcher_.joinable()) watcher_.join();
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void InterruptWatch::watch(std::stop_token stop) {
  const sigset_t set = interrupt_set();
  // Short waits, so the watcher sees its own end within a tenth of a second.
  const timespec tick{0, 100'000'000};
  while (!stop.stop_requested()) {
    if (sigtimedwait(&set, nullptr, &tick) != SIGINT) continue;  // EAGAIN: nothing came
    if (stop_requested_.exchange(true)) {
      notes_ << "\nquit" << std::endl;
      std::_Exit(exit_interrupted);
    }
    notes_ << "\nstopping the download; Ctrl+C once more quits at once" << std::endl;
  }
}

}  // namespace bookdownload
