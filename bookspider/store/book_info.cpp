#define TOML_HEADER_ONLY 1
#include <toml++/toml.h>

#include <sstream>

#include "bookspider/error.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"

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
  if (!std::filesystem::exists(file, error)) return std::nullopt;
  const std::string source = path_text(file);
  try {
    const toml::table table = toml::parse(read_file(file), source);
    const auto text = [&](const char* key) { return table[key].value_or(std::string()); };
    return BookInfo{text("name"), text("author"), text("channel"), text("address"),
                    text("script")};
  } catch (const toml::parse_error& failure) {
    throw Error(source + ":" + std::to_string(failure.source().begin.line) + ": " +
                std::string(failure.description()));
  }
}

}  // namespace bookspider
