#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bookspider {

// A book name made into one safe folder name: it can name nothing but a
// folder directly inside the working directory, on Linux and Windows alike.
// Readable names, Chinese included, stay as they are; a longer name is cut
// to its whole characters within 200 bytes and 80 UTF-16 units (the second
// bound keeps <name>\<name>.txt within a Windows path's 260 units).
std::string safe_folder_name(std::string_view book_name);

// Where a run keeps a book, relative to the working directory.
struct BookPaths {
  std::filesystem::path book_path;   // ./<name>
  std::filesystem::path cache_path;  // ./<name>/cache
  std::filesystem::path book_file;   // ./<name>/<name>.txt
  // ./<name>/cache.part: where a run puts its chapters until it has a book
  // to show for them, so that a run that gets nothing leaves an earlier one alone.
  std::filesystem::path download_path;

  static BookPaths for_book(std::string_view book_name);
};

}  // namespace bookspider
