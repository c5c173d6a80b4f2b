/*
 * Queries a parsed page with XPath; parse_page() puts the UTF-8 check before the parse, which the
 * constructor alone does not do.
 */
#include "html_document.h"

#include "bookspider/pages/utf8.h"

namespace testsite {

HtmlDocument::HtmlDocument(std::string_view text, std::string_view source) : tree_(text, source) {}

std::vector<std::string> HtmlDocument::query(const char* xpath) const {
  return tree_.query(bookspider::compile_xpath(xpath).get());
}

HtmlDocument parse_page(std::string_view body, std::string_view source) {
  bookspider::check_utf8(body, source);
  return HtmlDocument(body, source);
}

}  // namespace testsite
