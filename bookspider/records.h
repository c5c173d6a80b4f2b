#pragma once

#include <string>

namespace bookspider {

// One search hit; the field order is the order of the window's columns.
struct BookRecord {
  std::string book_name, latest_chapter, author, update, book_url;
  bool operator==(const BookRecord&) const = default;
};

// One entry of a book's chapter list, in page order.
struct ChapterLink {
  std::string chapter_url, chapter_name;
  bool operator==(const ChapterLink&) const = default;
};

// A chapter to fetch again; file_name is its zero-based number in the chapter list.
struct FailedChapter {
  std::string url;
  int file_name;
  // Why the run gave it up, when it knows more than that it failed
  // ("页面含有拒绝语"); empty otherwise.
  std::string reason = {};
  bool operator==(const FailedChapter&) const = default;
};

}  // namespace bookspider
