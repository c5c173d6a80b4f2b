#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/error.h"

namespace bookspider {

// The "book sources" Chinese reading apps share: a JSON array of sources,
// each a site described by rules (bookSourceName, bookSourceUrl, searchUrl,
// ruleSearch, ruleBookInfo, ruleToc, ruleContent). A source whose rules a
// channel can say becomes a channel file's text; any other is named with
// the reason it cannot be one.

// Bounds on what a stranger's file may hold.
inline constexpr std::size_t largest_sources_file = std::size_t{32} << 20;
inline constexpr std::size_t most_sources = 20000;

struct ImportedSource {
  std::string name;     // the source's name, as the channel is named when imported
  std::string channel;  // the channel file's text; empty when the source cannot be one
  std::string reason;   // why it cannot, for a reader ("JavaScript in ruleToc.chapterList")
};

// Every source of the file's text `json`, in the file's order; `source`
// names the file in errors. Channel names are made unique within the file
// and apart from the built-in channel's. Throws Error for text that is not
// JSON, is not an array of sources (or one source), or holds more than
// most_sources of them.
std::vector<ImportedSource> import_book_sources(std::string_view json, std::string_view source);

// An imported channel's text with its name changed to `name`, for a file
// put beside a reader's own of the same name.
std::string with_channel_name(std::string_view channel_text, std::string_view name);

// A file name for a channel of `name` ("name.toml"): characters no file
// system takes become "_", and the name is cut to a length every one takes.
std::string channel_file_name(std::string_view name);

}  // namespace bookspider
