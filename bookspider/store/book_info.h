#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bookspider {

// What a book's folder says of the book beyond its chapters, for updating it
// later from the same site: kept in the folder's "book.toml", written whole
// (temporary name, then renamed) by each download that writes the book.
struct BookInfo {
  std::string name;
  std::string author;   // empty when the run was not told it
  std::string channel;  // the channel's name
  std::string address;  // the book's chapter list page
  // The reader's choice of characters for the book (chinese_script.h): the
  // book files are converted, the chapter files stay as the site served them.
  std::string script;
  bool operator==(const BookInfo&) const = default;
};

inline constexpr const char* book_info_file_name = "book.toml";

void write_book_info(const std::filesystem::path& book_folder, const BookInfo& info);
// Nothing when the folder has no such file; throws Error when it cannot be read.
std::optional<BookInfo> read_book_info(const std::filesystem::path& book_folder);

}  // namespace bookspider
