#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// A search hit and the channel it came from, by the channel's name.
struct ChannelHit {
  std::string channel;
  BookRecord book;
  bool operator==(const ChannelHit&) const = default;
};

// Whether two hits are the same book on different sites: the same name and
// the same author, spaces around them aside.
bool same_book(const BookRecord& a, const BookRecord& b);

// Where `hit` goes in a table of hits kept in the order channels answered:
// right after the last hit of the same book, so that a book's hits stand
// together with the channel that answered first first; at the end when it
// is the first of its book.
std::size_t place_of_hit(const std::vector<ChannelHit>& table, const BookRecord& hit);

}  // namespace bookspider
