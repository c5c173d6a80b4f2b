#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/error.h"

namespace bookspider {

// A pattern that went past PCRE2's match, depth or heap limits on a line.
class PatternGaveUp : public Error {
 public:
  using Error::Error;
};

// A channel's lines to drop: PCRE2 patterns in UTF mode, compiled once and
// matched from several threads at once. A line is dropped when one of them
// matches anywhere in it (anchor with ^ and $ for whole lines).
class LinePatterns {
 public:
  // Throws Error naming the pattern, the offset and PCRE2's reason for one
  // that does not compile.
  explicit LinePatterns(const std::vector<std::string>& patterns);
  ~LinePatterns();
  LinePatterns(LinePatterns&&) noexcept;
  LinePatterns& operator=(LinePatterns&&) noexcept;

  bool empty() const;
  // Throws PatternGaveUp, naming the pattern, for one that backtracks past
  // the bounds set on every match rather than deciding.
  bool matches(std::string_view line) const;
  // `text` with every match of every pattern taken out, pattern after
  // pattern. A pattern that runs past PCRE2's limits takes nothing out.
  std::string removed(std::string_view text) const;

 private:
  struct Compiled;
  struct Limits;
  std::unique_ptr<Limits> limits_;
  std::vector<std::unique_ptr<Compiled>> patterns_;
};

}  // namespace bookspider
