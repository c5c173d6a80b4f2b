#pragma once

#include <string>

#include "bookspider/learn/channel_learning.h"
#include "bookspider/learn/search_learning.h"
#include "bookspider/run/biquge.h"

namespace bookspider {

// The channel a book's address is read with until its pages are learned:
// named learned_channel_name, rooted at the address's host, with no
// expressions. Throws Error for an address that is no http or https one.
Channel channel_to_learn(const std::string& book_url);

// learn_channel through `site`'s session: its limits, pace and headers.
LearnedBook learn_book(BiQuGe& site, const std::string& book_url);

// learn_search through `site`'s session, for the book `learn_book` learned.
LearnedSearch learn_site_search(BiQuGe& site, const LearnedBook& book, const std::string& book_url,
                                const std::string& title);

// `site` reads its pages with the learned channel from now on; the book's
// record then names it learned_channel_name. Throws Error when the book was
// not learned whole.
void read_as_learned(BiQuGe& site, const LearnedBook& book);

// The book's name and author as the list page at `book_url` names them
// (for a book of a known channel asked for by its address alone); empty
// when it names none.
struct BookNaming {
  std::string name, author;
};
BookNaming name_book_at(BiQuGe& site, const std::string& book_url);

// What could not be decided, with what the reader can do about it: one
// line a reason, then the suggestion.
std::string undecided_message(const LearnedBook& book, const std::string& book_url);

}  // namespace bookspider
