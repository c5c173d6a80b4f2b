#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bookspider {

// Every failure the library raises: a part of normal work (no network, a
// site's error or refusal, a full disk, a channel file with a mistake), told
// to the reader with what they can do about it. It keeps the stack of the
// place that raised it, where the platform can give one, for a developer.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what);
  // `advice`: what the reader can do, one short line ("检查网络连接后再试").
  Error(const std::string& what, std::string advice);
  const std::string& advice() const { return advice_; }
  // The raising place's stack, one readable line a frame (empty where the
  // platform gives none). Named only when asked: errors are cheap to raise.
  std::vector<std::string> stack() const;

 private:
  std::vector<void*> stack_;
  std::string advice_;
};

// Writes "error: <description>" to `out`, its text printable (printable_text,
// line by line). For an Error, the advice follows when it has one; the
// system's refusals (std::system_error, std::bad_alloc) are told as they are;
// anything else is a fault of the program nobody expected: the reader is
// asked to send the report, and the reporting place's stack trace follows.
void report_error(std::ostream& out, const std::exception& error);

}  // namespace bookspider
