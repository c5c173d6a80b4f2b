#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// The site's search result page read into hits, in page order. Throws Error
// when the page is not valid UTF-8 HTML or a column has fewer entries than links;
// `source` names the page in messages.
std::vector<BookRecord> search_hits(std::string_view body, const std::string& source);

}  // namespace bookspider
