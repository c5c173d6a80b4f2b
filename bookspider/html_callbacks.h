#pragma once

#include <libxml/HTMLparser.h>

#include <string_view>

namespace bookspider {

// One pass of libxml2's HTML parser over `text` that calls `handler`'s
// callbacks with `user` and builds no tree: the parser, options and repairs of
// HtmlDocument, so the callbacks see the elements and text its tree would
// hold. `text` is valid UTF-8. Throws Error (naming `source`) as HtmlDocument
// does for a fatal parser error; whether the page had an element at all the
// callbacks tell.
void read_html(std::string_view text, std::string_view source, const htmlSAXHandler& handler,
               void* user);

inline std::string_view xml_view(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view{};
}
inline std::string_view xml_view(const xmlChar* text, int length) {
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

}  // namespace bookspider
