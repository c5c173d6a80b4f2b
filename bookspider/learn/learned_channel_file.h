#pragma once

#include <string>

#include "bookspider/learn/channel_learning.h"

namespace bookspider {

// A channel file (channels.md) of what was learned of the book at
// `book_url`: the expressions found, each with a comment on what it was
// learned from, named after the site's host, ready to be saved, edited and
// tried with `check-channel FILE BOOK_URL`. It has no [search]: searching is
// not learned from a book's pages.
std::string learned_channel_file(const LearnedBook& book, const std::string& book_url);

// `text` as a TOML string: literal ('…') when it can be, else basic ("…").
std::string toml_string(const std::string& text);

}  // namespace bookspider
