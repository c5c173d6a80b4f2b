#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/learn/channel_learning.h"

namespace bookspider {

// Asks the site for a page: by GET, or by POST with the urlencoded `form`.
// Throws Error when it cannot be had.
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
  bool found() const { return undecided.empty(); }
};

// The search form learning looks for: a <form> with a text field, on the
// book's page, else on the site's home page. One whose field, placeholder
// or action speaks of searching is taken before one that does not; a form
// with a password field (a login) is none.
struct SearchForm {
  SearchMethod method = SearchMethod::get;
  std::string action;  // resolved against the page it was on
  std::string field;   // the text field's name
  std::vector<std::pair<std::string, std::string>> hidden;  // fixed fields, in page order
  std::string charset;  // the charset the site reads the form in: "UTF-8" or "GBK"
};

// Learns how the site of `book` (learned by learn_channel from `book_url`)
// is searched: finds its search form, asks it for `title` as the channel
// would, and finds the book among the hits (the row that links the book's
// address, generalised to all the rows alike), or the book's page itself
// when the site answers with it. At most two requests: the home page (when
// the book's page has no form) and the search. Throws Error only for what
// `fetch` throws.
LearnedSearch learn_search(const LearnedBook& book, const std::string& book_url,
                           const std::string& title, const FormFetch& fetch);

}  // namespace bookspider
