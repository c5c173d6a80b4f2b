#pragma once

#include <functional>

namespace bookdownload {

// Runs one window command so that no exception reaches Qt's event loop, which
// cannot unwind through it: an error is reported on standard error, with its
// stack trace, and the command is abandoned. No dialog is shown.
void run_guarded(const std::function<void()>& command);

}  // namespace bookdownload
