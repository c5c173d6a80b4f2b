#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/channel/channel.h"

namespace bookspider {

// The name a channel learned from a book's pages goes by: a book's record
// keeps it, and an update of that book learns its pages again.
inline constexpr std::string_view learned_channel_name = "自动识别";

// What learning reads: the list's first page and at most this many more,
// the first chapters of the list, and at most this many pages of each.
inline constexpr std::size_t list_pages_learned_from = 3;
inline constexpr std::size_t chapters_learned_from = 4;
inline constexpr std::size_t chapter_pages_learned_from = 4;
// Every request learning makes: the list pages, the first chapter asked
// for once more (at the root, when hrefs are written to be put after it) and
// the chapters' pages.
inline constexpr std::size_t most_learning_requests =
    1 + list_pages_learned_from + 1 + chapters_learned_from * chapter_pages_learned_from;

// One page as a site answered it.
struct FetchedPage {
  std::string body, content_type;
  std::string address;  // where it came from at last (after redirects)
  long status = 200;
};
// Asks the site for the page at an address; throws Error when it cannot be had.
using PageFetch = std::function<FetchedPage(const std::string& address)>;

struct LearnedBook {
  // The site as a channel: list, chapter, next pages, lines to drop. No
  // search. Whole only when nothing is undecided.
  Channel channel;
  std::string book_name, author;  // as the list page names them
  std::string charset;            // of the list page, as it was decoded
  FetchedPage page;               // the list's first page, for learning the site's search
  // What could not be decided, one sentence each: nothing should be read
  // with the channel then.
  std::vector<std::string> undecided;
  // What each expression was learned from, for a reader of the channel file.
  std::vector<std::string> notes;
  bool learned() const { return undecided.empty(); }
};

// Learns how the book at `book_url` (its chapter list) is built from its
// pages, as a channel: the list, its further pages, the chapter text, its
// further pages, the site's lines in the text. Each page read is checked
// against what was learned (the channel's own reading must find the list,
// the title and the text on it). Throws Error only for an address that is
// no http or https address, or what `fetch` throws.
LearnedBook learn_channel(const std::string& book_url, const PageFetch& fetch);

}  // namespace bookspider
