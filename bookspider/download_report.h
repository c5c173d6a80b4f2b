#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// What one download run achieved, so the caller can tell the reader the truth.
struct DownloadReport {
  // False also when an empty list was read while an earlier download of the
  // book exists: that download is kept and nothing is written.
  bool chapter_list_read = false;
  std::size_t chapter_count = 0;
  std::vector<FailedChapter> missing;  // chapters absent from the book, by number
  std::filesystem::path book_file;     // written only when the chapter list was read

  bool complete() const { return chapter_list_read && missing.empty(); }
};

}  // namespace bookspider
