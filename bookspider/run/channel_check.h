#pragma once

#include <ostream>
#include <string>

#include "bookspider/channel/channel.h"
#include "bookspider/net/limits.h"

namespace bookspider {

// Tries a channel before a reader trusts it: its search for `title`, the
// first hit's chapter list (its first page) and that list's first chapter
// (its first page). Prints on `out`, step by step, each request's address
// and status and what each expression found (a count and the first few
// entries), or which expression found nothing and on which address.
// Returns true when every step found what it needs; false at the first
// that did not, after saying why. Throws nothing for what a site answers.
bool check_channel(const Channel& channel, const std::string& title, std::ostream& out,
                   const Limits& limits = {});

// check_channel without the search: the chapter list at `book_url` and its
// first chapter (for a channel without [search], or a book the reader has
// the address of).
bool check_channel_at(const Channel& channel, const std::string& book_url, std::ostream& out,
                      const Limits& limits = {});

}  // namespace bookspider
