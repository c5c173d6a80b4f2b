#include "bookdownload/window/command_guard.h"

#include <exception>
#include <iostream>

#include "bookspider/error.h"

namespace bookdownload {

void run_guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    bookspider::report_error(std::cerr, error);
  } catch (...) {
    bookspider::report_error(std::cerr,
                             bookspider::Error("a window command ended with an unknown exception"));
  }
}

}  // namespace bookdownload
