#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "bookspider/records.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/book_paths.h"

namespace bookspider {

// One book of the books folder, as its folder says.
struct ShelfBook {
  std::filesystem::path folder;
  // What the book's record says; a book downloaded before the record was
  // kept has only its name, the folder's.
  BookInfo info;
  bool has_info = false;
  std::size_t chapters = 0;  // chapter files the book holds
  // The book file the reader opens: the text file, else the EPUB; empty when
  // the folder holds chapters but neither.
  std::filesystem::path book_file;
  // When the book file last changed; nothing when there is none.
  std::optional<std::filesystem::file_time_type> updated;
};

// Where the book of a shelf folder is: its folder, whatever the reader
// named it, and the book files it holds, named for the folder, or, in a
// folder the reader renamed, still for the book as its record names it.
BookPaths shelf_book_paths(const std::filesystem::path& folder, std::string_view recorded_name);
BookPaths shelf_book_paths(const ShelfBook& book);

// The books in `books_folder`: each folder a download made (one with a
// book record or a record of chapter addresses), by name. Folders that
// cannot be read are passed over; a books folder that does not exist is an
// empty shelf.
std::vector<ShelfBook> read_shelf(const std::filesystem::path& books_folder);

// How many chapters of `list` (a book's chapter list as it is now) the book
// does not hold: matched by address as an update matches them, also on a
// mirror or after the site moved.
std::size_t new_chapter_count(const ShelfBook& book, const std::vector<ChapterLink>& list);

}  // namespace bookspider
