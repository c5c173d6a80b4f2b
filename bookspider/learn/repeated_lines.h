#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookspider {

// The site's own lines in its chapter text ("本章完", "天才一秒记住本站地址"):
// lines that come in at least two of `chapters` (each chapter's lines, all
// its pages) and in at least half of them, in the order first seen. A line
// of the story that comes in one chapter only is kept, and so are lines of
// punctuation alone ("……").
std::vector<std::string> repeated_lines(const std::vector<std::vector<std::string>>& chapters);

// A PCRE2 pattern that matches `line` whole and nothing else.
std::string exact_line_pattern(std::string_view line);

}  // namespace bookspider
