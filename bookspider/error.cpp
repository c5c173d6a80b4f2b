#include "bookspider/error.h"

#include "bookspider/stack_trace.h"

namespace bookspider {

Error::Error(const std::string& what) : std::runtime_error(what), stack_(capture_stack()) {}

std::vector<std::string> Error::stack() const { return describe_stack(stack_); }

void report_error(std::ostream& out, const std::exception& error) {
  out << "error: " << error.what() << '\n';
  const auto* own = dynamic_cast<const Error*>(&error);
  const std::vector<std::string> frames = own ? own->stack() : describe_stack(capture_stack());
  if (!frames.empty()) {
    out << "stack trace:\n";
    for (const std::string& frame : frames) out << "  " << frame << '\n';
  }
  out.flush();
}

}  // namespace bookspider
