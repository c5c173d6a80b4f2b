/*
 * Totals run across calls, so one object measures one list, page by page, and the first page that
 * passes a limit ends it with an exception.
 */
#include "bookspider/run/list_bound.h"

#include "bookspider/error.h"

namespace bookspider {

void ListBound::add(const std::vector<ChapterLink>& page) {
  chapters_ += page.size();
  for (const ChapterLink& link : page) bytes_ += link.chapter_url.size() + link.chapter_name.size();
  // Exactly the limit is allowed: with 100, pages of 60 and 40 pass, and one more link throws.
  if (chapters_ > limits_.max_list_chapters) {
    throw Error("the chapter list of " + book_url_ + " runs past " +
                std::to_string(limits_.max_list_chapters) +
                " chapters (Limits::max_list_chapters); no book is that long, so the list is "
                "taken for a fault of the site and nothing was downloaded");
  }
  // Only the lengths of addresses and names count here.
  if (bytes_ > limits_.max_list_bytes) {
    throw Error("the chapter list of " + book_url_ + " holds more than " +
                std::to_string(limits_.max_list_bytes) +
                " bytes of addresses and names (Limits::max_list_bytes); the list is taken "
                "for a fault of the site and nothing was downloaded");
  }
}

}  // namespace bookspider
