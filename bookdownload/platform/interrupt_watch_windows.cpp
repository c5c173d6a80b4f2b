#include "bookdownload/platform/interrupt_watch.h"

namespace bookdownload {

// The console's Ctrl+C handler runs on a thread of the system's with no way
// to this object but a global; the default (ending the program) stays. The
// run writes every file under a temporary name, so nothing half-written is left.
InterruptWatch::InterruptWatch(std::ostream& notes) : notes_(notes) {}
InterruptWatch::~InterruptWatch() = default;
void InterruptWatch::watch(std::stop_token) {}

}  // namespace bookdownload
