/*
 * Matches search hits by trimmed name and author, byte for byte, to find where a new hit joins its
 * book's others.
 */
#include "bookspider/run/channel_hits.h"

#include <string_view>

namespace bookspider {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view spaces = " \t\r\n";
  const auto first = text.find_first_not_of(spaces);
  // All-blank text stops here, since substr(npos) would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

}  // namespace

bool same_book(const BookRecord& a, const BookRecord& b) {
  return trimmed(a.book_name) == trimmed(b.book_name) && trimmed(a.author) == trimmed(b.author);
}

std::size_t place_of_hit(const std::vector<ChannelHit>& table, const BookRecord& hit) {
  // Here i is one past the entry compared, so a match at index 2 returns 3.
  for (std::size_t i = table.size(); i > 0; --i) {
    if (same_book(table[i - 1].book, hit)) return i;
  }
  return table.size();
}

}  // namespace bookspider
