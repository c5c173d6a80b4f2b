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

// The name libxml2's tree gives an element the parser calls `name`: HTML
// elements get no namespace, yet a prefix is still split off ("x:div" is a
// div, "a:b:c" a "b:c"), unless the name begins or ends with the colon.
inline std::string_view element_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == name.size()) return name;
  return name.substr(colon + 1);
}

inline std::string_view xml_view(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view{};
}
inline std::string_view xml_view(const xmlChar* text, int length) {
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

}  // namespace bookspider
