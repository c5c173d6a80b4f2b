#include "bookdownload/platform/console_output.h"

namespace bookdownload {

// The program runs in the terminal it was started from, if any.
ConsoleOutput::ConsoleOutput() = default;
ConsoleOutput::~ConsoleOutput() = default;

}  // namespace bookdownload
