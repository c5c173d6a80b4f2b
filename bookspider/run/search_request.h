#pragma once

#include <optional>
#include <string>

#include "bookspider/channel/channel.h"

namespace bookspider {

// A channel's search for one keyword, as it goes to the site.
struct SearchRequest {
  std::string address;              // GET: the keyword in it
  std::optional<std::string> form;  // POST: the urlencoded form; none for GET
};

// The request a channel's [search] describes for `keyword` (UTF-8): its
// address resolved against the root, the keyword in the search's charset
// (else the channel's, else UTF-8) and percent-encoded as a form value.
// Throws Error when the keyword holds a character that charset lacks.
SearchRequest search_request(const Channel& channel, const std::string& keyword);

}  // namespace bookspider
