#pragma once

#include "bookspider/pages/html_tree.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsite {

// An HTML page parsed by libxml2's lenient parser into a tree, queried with
// XPath 1.0 (the library's HtmlTree, as channel files read pages): how pages
// were read before the callback readings, and the reference the tests hold
// those to.
class HtmlDocument {
 public:
  // `text` is already decoded UTF-8: a charset the page declares is not applied.
  // Throws when the parser builds no root element; `source` names the page in errors.
  HtmlDocument(std::string_view text, std::string_view source);

  // The expression's node set as strings in document order: attribute values
  // and text-node contents as parsed (entities resolved, nothing trimmed).
  std::vector<std::string> query(const char* xpath) const;

 private:
  bookspider::HtmlTree tree_;
};

// The page text rule: strict UTF-8 decoding of a response body, then parsing.
HtmlDocument parse_page(std::string_view body, std::string_view source);

}  // namespace testsite
