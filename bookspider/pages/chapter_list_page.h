#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// Every `dd` link of a book's chapter list page, in page order, each address
// being `base_url` followed by the href as written. Throws Error when the page
// is not valid UTF-8 HTML or a link has no name; `source` names the page in messages.
std::vector<ChapterLink> chapter_links(std::string_view body, const std::string& base_url,
                                       const std::string& source);

}  // namespace bookspider
