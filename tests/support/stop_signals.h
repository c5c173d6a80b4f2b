#pragma once

#include <pthread.h>
#include <signal.h>

namespace testsite {

// SIGINT and SIGTERM blocked for the calling thread and the threads it starts
// afterwards (call it before any server thread exists), so that the program
// takes them with sigwait or sigtimedwait on the set returned instead of
// ending abruptly.
inline sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

}  // namespace testsite
