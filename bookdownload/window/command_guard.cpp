#include "bookdownload/window/command_guard.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "bookspider/error.h"

namespace bookdownload {

void run_guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    bookspider::report_error(std::cerr, error);
  } catch (...) {
    // Not a bookspider::Error: nobody expected it, so it is reported as a fault.
    bookspider::report_error(
        std::cerr, std::runtime_error("a window command ended with an unknown exception"));
  }
}

}  // namespace bookdownload
