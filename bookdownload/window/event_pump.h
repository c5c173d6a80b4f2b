#pragma once

#include <QElapsedTimer>
#include <chrono>

namespace bookdownload {

// Lets Qt deliver pending events (paint, timers, the window system's
// requests, input to enabled widgets) from inside a long command on the
// window's thread, so the window keeps painting and answering. Every kind of
// event is processed: input held back would be acted upon once the command
// ends, and a question box opened meanwhile could not be answered.
//
// A caller that may be called back often asks due() first, and updates its
// widgets and pumps only then, at least `interval` apart.
class EventPump {
 public:
  explicit EventPump(std::chrono::milliseconds interval = std::chrono::milliseconds(15));

  bool due() const;
  void pump();

 private:
  std::chrono::milliseconds interval_;
  QElapsedTimer since_last_;
};

}  // namespace bookdownload
