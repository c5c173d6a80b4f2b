#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bookspider/records.h"
#include "bookspider/net/limits.h"

namespace bookspider {

// Counts a chapter list's chapters and their bytes as its pages come, and
// throws Error once they pass Limits::max_list_chapters or max_list_bytes.
class ListBound {
 public:
  ListBound(const Limits& limits, const std::string& book_url)
      : limits_(limits), book_url_(book_url) {}
  void add(const std::vector<ChapterLink>& page);

 private:
  const Limits& limits_;
  const std::string& book_url_;
  std::size_t chapters_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace bookspider
