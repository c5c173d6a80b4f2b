#include "bookspider/error.h"

#if __has_include(<execinfo.h>) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#define BOOKSPIDER_HAS_BACKTRACE 1
#endif

namespace bookspider {
namespace {

#ifdef BOOKSPIDER_HAS_BACKTRACE
// "module(mangled+0x21) [0x…]" with the function name demangled, where it has one.
std::string readable_frame(const char* frame) {
  std::string text = frame;
  const auto open = text.find('('), plus = text.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return text;
  return text.replace(open + 1, mangled.size(), name.get());
}
#endif

std::vector<std::string> current_stack() {
  std::vector<std::string> frames;
#ifdef BOOKSPIDER_HAS_BACKTRACE
  void* addresses[64];
  const int depth = backtrace(addresses, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses, depth),
                                                       &std::free);
  if (symbols) {
    for (int i = 1; i < depth; ++i) frames.push_back(readable_frame(symbols.get()[i]));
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
