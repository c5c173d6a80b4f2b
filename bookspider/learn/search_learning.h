#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/learn/channel_learning.h"

namespace bookspider {

// Asks the site for a page: by GET, or by POST with the urlencoded `form`;
// throws Error when it cannot be had.
using FormFetch =
    std::function<FetchedPage(const std::string& address, const std::optional<std::string>& form)>;

// What learning found of a site's search.
struct LearnedSearch {
  SearchDescription search;  // whole only when found()
  // The site answers a search with the book's own page, not a list of hits.
  bool straight_to_book = false;
  // Why no search could be learned, one sentence; empty when one was.
  std::string undecided;
  // What each part was learned from, for a reader of the channel file.
  std::vector<std::string> notes;
  bool found() const { return undecided.empty() && !search.address.empty(); }
};

// Learns how the site of `book` (learned by learn_channel from `book_url`)
// is searched: finds its search form (a <form> with a text field, on the
// book's page, else on the site's home page; one whose field, placeholder
// or action speaks of searching before one that does not, and no form with
// a password field), asks it for `title` as the channel
// would, and finds the book among the hits (the row that links the book's
// address, generalised to all the rows alike), or the book's page itself
// when the site answers with it. At most two requests: the home page (when
// the book's page has no form) and the search. What the site answers, and
// an Error `fetch` throws, leave the search undecided with the reason: the
// book's channel is good without it.
LearnedSearch learn_search(const LearnedBook& book, const std::string& book_url,
                           const std::string& title, const FormFetch& fetch);

}  // namespace bookspider
