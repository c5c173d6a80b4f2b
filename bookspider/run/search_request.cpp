/*
 * Turns a channel's search description and a keyword into an address or a form. The keyword
 * changes charset before it is percent-encoded, so the escapes stand for bytes in the site's
 * charset. Its bare value is a field encoded with an empty name, less the leading "=".
 */
#include "bookspider/run/search_request.h"

#include <string_view>

#include "bookspider/error.h"
#include "bookspider/net/addresses.h"
#include "bookspider/net/form_encoding.h"
#include "bookspider/pages/charset.h"

namespace bookspider {

SearchRequest search_request(const Channel& channel, const std::string& keyword) {
  const SearchDescription& search = channel.search;
  if (search.address.empty()) {
    throw Error("the channel " + channel.name +
                " describes no search ([search]); download a book by its address");
  }
  const std::string& charset = !search.charset.empty() ? search.charset : channel.charset;
  const std::string encoded = encode_from_utf8(keyword, charset.empty() ? "UTF-8" : charset);
  SearchRequest request{resolve_address(channel.root, search.address), std::nullopt};
  // The keyword goes in as a form value would ("+" for a space).
  const std::string value = encode_form_field("", encoded).substr(1);
  if (search.method == SearchMethod::post) {
    if (search.body.empty()) {
      request.form = encode_form_field(search.field, encoded);
    } else {
      std::string form = search.body;
      // Each search resumes behind the inserted value: in "q={keyword}&p=1" the value "a+b" goes
      // in at 2 and the next search starts at 5.
      for (std::size_t at = form.find("{keyword}"); at != std::string::npos;
           at = form.find("{keyword}", at + value.size())) {
        form.replace(at, 9, value);
      }
      request.form = std::move(form);
    }
    return request;
  }
  // "{" and "}" may have come back percent-encoded from the resolving.
  for (const std::string_view written : {std::string_view("{keyword}"),
                                         std::string_view("%7Bkeyword%7D")}) {
    // The spellings differ in length, 9 and 13 characters, hence written.size(). An address with
    // neither is returned as resolved.
    if (const std::size_t at = request.address.find(written); at != std::string::npos) {
      request.address.replace(at, written.size(), value);
      break;
    }
  }
  return request;
}

}  // namespace bookspider
