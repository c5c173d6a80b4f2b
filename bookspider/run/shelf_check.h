#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bookspider/run/biquge.h"
#include "bookspider/store/shelf.h"

namespace bookspider {

// What checking one book of the shelf found.
struct BookCheck {
  std::size_t book;  // its index in the shelf
  // The book's address: its record's, or, for a book downloaded before
  // records were kept, that of the one hit of the book's name.
  std::string address;
  std::optional<std::size_t> new_chapters;  // nothing when the check failed
  std::string error;                        // why it failed
};

// Makes the scraper that asks a book's site (its channel). Throws Error
// when there is none (a channel no longer found).
using SiteForBook = std::function<std::unique_ptr<BiQuGe>(const ShelfBook&)>;

// Reads each book's chapter list and counts the chapters it does not hold.
// Books of different sites are read side by side, up to `sites_at_once` of
// them; those of one site one after the other, so that each site is asked
// at its own pace. `checked` hears each book's result on the calling thread,
// in the order they end, and returning false stops the check: no book is
// started after, and the books being read are waited for. Returns whether
// every book was checked (not stopped).
bool check_shelf(const std::vector<ShelfBook>& shelf, const SiteForBook& site_for,
                 const std::function<bool(const BookCheck&)>& checked,
                 std::size_t sites_at_once = 4);

// The address a shelf book is updated from, asking `site` to search for it
// when its record has none. Throws Error when the search finds no hit, or
// more than one, of the book's exact name.
std::string book_address(BiQuGe& site, const ShelfBook& book);

}  // namespace bookspider
