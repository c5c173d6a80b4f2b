#pragma once

#include <string>

#include "bookspider/learn/channel_learning.h"
#include "bookspider/learn/search_learning.h"

namespace bookspider {

// A channel file (channels.md) of what was learned of the book at
// `book_url`: the expressions found, each with a comment on what it was
// learned from, named after the site's host, ready to be saved, edited and
// tried with `check-channel FILE BOOK_URL`. With `search` (learned for
// `title`) found, it has that [search] too and says to try it by the title;
// else a comment in its place says why there is none.
std::string learned_channel_file(const LearnedBook& book, const std::string& book_url,
                                 const LearnedSearch* search = nullptr,
                                 const std::string& title = {});

// `text` as a TOML string: literal ('…') when it can be, else basic ("…").
std::string toml_string(const std::string& text);

}  // namespace bookspider
