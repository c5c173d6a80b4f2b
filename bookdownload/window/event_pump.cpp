/*
 * Runs Qt's pending events and measures the interval from the end of each pump; before the first
 * one, due() is true.
 */
#include "bookdownload/window/event_pump.h"

#include <QCoreApplication>

namespace bookdownload {

EventPump::EventPump(std::chrono::milliseconds interval) : interval_(interval) {}

bool EventPump::due() const {
  return !since_last_.isValid() || since_last_.elapsed() >= interval_.count();
}

void EventPump::pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since_last_.start();
}

}  // namespace bookdownload
