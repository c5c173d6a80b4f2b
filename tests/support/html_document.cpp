#include "html_document.h"

#include <libxml/xpath.h>

#include <climits>

#include "bookspider/error.h"
#include "bookspider/pages/utf8.h"

namespace testsite {

using bookspider::Error;
using bookspider::html_parse_options;
using bookspider::throw_if_parse_stopped;

namespace {

struct XPathContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct TreeParserContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};
struct XmlCharDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

}  // namespace

HtmlDocument::HtmlDocument(std::string_view text, std::string_view source) : source_(source) {
  if (text.size() > INT_MAX) throw Error(source_ + ": page too large to parse");
  const std::unique_ptr<htmlParserCtxt, TreeParserContextDeleter> context(htmlNewParserCtxt());
  if (!context) throw Error("htmlNewParserCtxt failed: out of memory");
  doc_.reset(htmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()),
                                nullptr, "UTF-8", html_parse_options));
  if (!doc_ || !xmlDocGetRootElement(doc_.get())) {
    throw Error(source_ + ": the page has no HTML content (no root element)");
  }
  throw_if_parse_stopped(*context, source_);
}

std::vector<std::string> HtmlDocument::query(const char* xpath) const {
  const std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(
      xmlXPathNewContext(doc_.get()));
  if (!context) throw Error("xmlXPathNewContext failed: out of memory");
  const std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context.get()));
  if (!result) throw Error(source_ + ": XPath expression failed: " + xpath);

  std::vector<std::string> strings;
  if (result->type != XPATH_NODESET || !result->nodesetval) return strings;
  const xmlNodeSet& nodes = *result->nodesetval;
  strings.reserve(static_cast<std::size_t>(nodes.nodeNr));
  for (int i = 0; i < nodes.nodeNr; ++i) {
    const std::unique_ptr<xmlChar, XmlCharDeleter> content(xmlNodeGetContent(nodes.nodeTab[i]));
    strings.emplace_back(content ? reinterpret_cast<const char*>(content.get()) : "");
  }
  return strings;
}

HtmlDocument parse_page(std::string_view body, std::string_view source) {
  bookspider::check_utf8(body, source);
  return HtmlDocument(body, source);
}

}  // namespace testsite
