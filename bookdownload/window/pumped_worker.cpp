#include "bookdownload/window/pumped_worker.h"

#include <QCoreApplication>
#include <chrono>
#include <future>

namespace bookdownload {

void run_pumping_events(const std::function<void()>& work, const std::function<void()>& tick) {
  std::future<void> done = std::async(std::launch::async, work);
  // Each wait is bounded, and the future's own destructor waits for the
  // thread should an event handler throw: `work` never outlives what it uses.
  while (done.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
    tick();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  tick();
  done.get();
}

}  // namespace bookdownload
