#pragma once

#include <libxml/HTMLparser.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bookspider {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// NONET, and no DTD or entity loading asked for: parsing never reaches the network or
// the disk. Blanks are kept (keepBlanks): white-space text counts in the results.
// HUGE lifts the nesting limit of 256, past which the parser would stop
// and return the page cut off there; sloppy pages that never close a tag nest deep.
constexpr int html_parse_options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                   HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                   HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;

// Markup errors are recovered from, as a browser would; a fatal error (a
// limit hit, memory exhausted) stops the parser, and what it read then is
// only the part of the page before that point. Throws Error in that case.
void throw_if_parse_stopped(const htmlParserCtxt& context, std::string_view source);

// One pass of libxml2's HTML parser over `text` that calls `handler`'s
// callbacks with `user` and builds no tree: the callbacks see the elements
// and text libxml2's tree of the page would hold. `text` is valid UTF-8.
// Throws Error (naming `source`) for a fatal parser error; whether the page
// had an element at all the callbacks tell.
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

// The kinds of text node libxml2's tree builder makes: text that follows
// text in the same element joins one node, and so does CDATA that follows
// CDATA; anything else (an element, a comment) starts a new node.
enum class TextNode { text, cdata };

// The parser's callbacks, each handed to `Reader` (the parser's user data) as
// the tree would see it:
//   void node_end();  the open text node, if any, is whole: an element
//                     starts or ends, or a comment or instruction comes
//   void element_start(std::string_view name, const xmlChar** attributes);
//                     with the name the tree gives the element
//   void element_end();
//   void text(TextNode kind, std::string_view piece);
template <class Reader>
htmlSAXHandler callbacks_of() {
  htmlSAXHandler handler{};
  handler.startElement = [](void* user, const xmlChar* name, const xmlChar** attributes) {
    auto& reader = *static_cast<Reader*>(user);
    reader.node_end();
    reader.element_start(element_name(xml_view(name)), attributes);
  };
  handler.endElement = [](void* user, const xmlChar*) {
    auto& reader = *static_cast<Reader*>(user);
    reader.node_end();
    reader.element_end();
  };
  handler.characters = [](void* user, const xmlChar* text, int length) {
    static_cast<Reader*>(user)->text(TextNode::text, xml_view(text, length));
  };
  handler.cdataBlock = [](void* user, const xmlChar* text, int length) {
    static_cast<Reader*>(user)->text(TextNode::cdata, xml_view(text, length));
  };
  handler.comment = [](void* user, const xmlChar*) { static_cast<Reader*>(user)->node_end(); };
  handler.processingInstruction = [](void* user, const xmlChar*, const xmlChar*) {
    static_cast<Reader*>(user)->node_end();
  };
  return handler;
}

// The value of the attribute `name` among an element's `attributes` as the
// parser passes them (an attribute's first value only, as the tree keeps
// it): nothing when there is no such attribute, an empty view when it is
// written without a value.
inline std::optional<std::string_view> attribute(const xmlChar** attributes,
                                                 std::string_view name) {
  for (const xmlChar** pair = attributes; pair && pair[0]; pair += 2) {
    if (xml_view(pair[0]) == name) return xml_view(pair[1]);
  }
  return std::nullopt;
}

// read_html for a page that must hold an element: one without any (as
// `root_seen` tells once the parser is done) fails as such, before any
// parser error, as the tree reading reports it.
void read_html_page(std::string_view text, std::string_view source, const htmlSAXHandler& handler,
                    void* user, const std::function<bool()>& root_seen);

}  // namespace bookspider
