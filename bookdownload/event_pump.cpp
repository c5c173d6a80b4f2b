/*
 * Runs Qt's pending events, at most once per interval.
 */
#include "bookdownload/event_pump.h"

#include <QCoreApplication>

namespace bookdownload {

EventPump::EventPump(std::chrono::milliseconds interval) : interval_(interval) {}

void EventPump::pump() {
  if (since_last_.isValid() && since_last_.elapsed() < interval_.count()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Restarted afterwards, so the handling time is not counted.
  since_last_.start();
}

}  // namespace bookdownload
