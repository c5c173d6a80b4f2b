#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bookspider {

// Every failure the library raises. It keeps the stack of the place that
// raised it, where the platform can give one, so a report can show it.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what);
  // The raising place's stack, one readable line a frame (empty where the
  // platform gives none). Named only when asked: errors are cheap to raise.
  std::vector<std::string> stack() const;

 private:
  std::vector<void*> stack_;
};

// Writes "error: <description>" and a stack trace to `out`: the raising
// place's stack for an Error, the reporting place's stack for anything else.
void report_error(std::ostream& out, const std::exception& error);

}  // namespace bookspider
