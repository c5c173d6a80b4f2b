/*
 * Stores a book's record as one TOML table of five strings and reads it back. The writer and the
 * reader share nothing but the key names, so a key changed in one must be changed in the other.
 */
#include <sstream>

#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "bookspider/store/toml_file.h"

namespace bookspider {

void write_book_info(const std::filesystem::path& book_folder, const BookInfo& info) {
  const toml::table table{{"name", info.name},
                          {"author", info.author},
                          {"channel", info.channel},
                          {"address", info.address},
                          {"script", info.script}};
  std::ostringstream text;
  text << "# What the program needs to update this book; written by each download.\n"
       << table << '\n';
  write_file_flushed(book_folder / book_info_file_name, text.str());
}

std::optional<BookInfo> read_book_info(const std::filesystem::path& book_folder) {
  const std::filesystem::path file = book_folder / book_info_file_name;
  std::error_code error;
  // A check that fails counts as no record too, since exists() gives false when it sets the error.
  if (!std::filesystem::exists(file, error)) return std::nullopt;
  // TomlError names the file, the place and the mistake.
  const toml::table table = read_toml_file(file);
  // A key that is absent or not a string reads as empty.
  const auto text = [&](const char* key) { return table[key].value_or(std::string()); };
  return BookInfo{text("name"), text("author"), text("channel"), text("address"),
                  text("script")};
}

}  // namespace bookspider
