/*
 * Captures raw return addresses with backtrace and turns them into text later, demangling the
 * function name inside each line. Without the two headers both public functions still exist and
 * return empty lists.
 */
#include "bookspider/stack_trace.h"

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
  // A frame such as "./app(+0x21)" has no name between "(" and "+", so it stays as it is.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  // In "./app(_Z3foov+0x21)" open is 5 and plus is 13, which gives the 7 characters "_Z3foov".
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return text;
  return text.replace(open + 1, mangled.size(), name.get());
}
#endif

}  // namespace

std::vector<void*> capture_stack() {
#ifdef BOOKSPIDER_HAS_BACKTRACE
  void* addresses[64];
  const int depth = backtrace(addresses, 64);
  // Entry 0 is this function's own frame, so at most 63 of the 64 are returned.
  if (depth > 1) return std::vector<void*>(addresses + 1, addresses + depth);
#endif
  return {};
}

std::vector<std::string> describe_stack(const std::vector<void*>& addresses) {
  std::vector<std::string> frames;
#ifdef BOOKSPIDER_HAS_BACKTRACE
  const int depth = static_cast<int>(addresses.size());
  // The array and its strings are one malloc block, so a single free releases them all; each line
  // is copied before that.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses.data(), depth),
                                                       &std::free);
  if (symbols) {
    for (int i = 0; i < depth; ++i) frames.push_back(readable_frame(symbols.get()[i]));
  }
#endif
  return frames;
}

}  // namespace bookspider
