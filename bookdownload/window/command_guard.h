#pragma once

#include <functional>

namespace bookdownload {

// Runs one window command so that no exception reaches Qt's event loop, which
// cannot unwind through it: an error is reported on standard error
// (bookspider::report_error: a stack trace only for a fault of the program),
// and the command is abandoned. No dialog is shown.
void run_guarded(const std::function<void()>& command);

}  // namespace bookdownload
