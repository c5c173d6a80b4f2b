#include "bookspider/error.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#define BOOKSPIDER_HAS_BACKTRACE 1
#endif

namespace bookspider {
namespace {

std::vector<std::string> current_stack() {
  std::vector<std::string> frames;
#ifdef BOOKSPIDER_HAS_BACKTRACE
  void* addresses[64];
  const int depth = backtrace(addresses, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses, depth),
                                                       &std::free);
  if (symbols) {
    for (int i = 1; i < depth; ++i) frames.emplace_back(symbols.get()[i]);
  }
#endif
  return frames;
}

}  // namespace

Error::Error(const std::string& what) : std::runtime_error(what), stack_(current_stack()) {}

void report_error(std::ostream& out, const std::exception& error) {
  out << "error: " << error.what() << '\n';
  const auto* own = dynamic_cast<const Error*>(&error);
  const std::vector<std::string> frames = own ? own->stack() : current_stack();
  if (!frames.empty()) {
    out << "stack trace:\n";
    for (const std::string& frame : frames) out << "  " << frame << '\n';
  }
  out.flush();
}

}  // namespace bookspider
