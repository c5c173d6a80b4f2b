#pragma once

// The TOML files this program reads (channel files, book.toml) come from
// strangers: they reach toml++ only once they are known to be small and
// shallow, as toml++ recurses once a level of nesting and a deep enough file
// would overflow the stack.
#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#endif
#include <toml++/toml.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "bookspider/error.h"

namespace bookspider {

// A TOML text that cannot be taken: its message names the source, where it
// can the line and column, and what is wrong ("站点.toml:12:9: ...").
class TomlError : public Error {
 public:
  using Error::Error;
};

// The largest TOML text read, and the deepest nesting of keys and values in
// it: table-header and dotted-key segments plus open arrays and inline tables.
inline constexpr std::size_t largest_toml_text = std::size_t{1} << 20;
inline constexpr int deepest_toml_nesting = 16;

// `text` parsed; `source` names it in errors. Throws TomlError for a text
// beyond the bounds above, one toml++ refuses, or one it runs out of memory on.
toml::table parse_toml(std::string_view text, std::string_view source);

// parse_toml of the file at `file`, its size checked before it is read.
// Throws TomlError for a file that cannot be read too.
toml::table read_toml_file(const std::filesystem::path& file);

}  // namespace bookspider
