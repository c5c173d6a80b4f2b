#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// An HTML page parsed by libxml2's lenient parser, queried with XPath 1.0.
class HtmlDocument {
 public:
  // `text` is already decoded UTF-8: a charset the page declares is not applied.
  // Throws when the parser builds no root element; `source` names the page in errors.
  HtmlDocument(std::string_view text, std::string_view source);

  // The expression's node set as strings in document order: attribute values
  // and text-node contents as parsed (entities resolved, nothing trimmed).
  std::vector<std::string> query(const char* xpath) const;

 private:
  std::unique_ptr<xmlDoc, XmlDocDeleter> doc_;
  std::string source_;
};

// The page text rule: strict UTF-8 decoding of a response body, then parsing.
HtmlDocument parse_page(std::string_view body, std::string_view source);

}  // namespace bookspider
