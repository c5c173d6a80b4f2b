/*
 * Parses a page into a libxml2 tree once and answers XPath queries on it as lists of strings.
 * compile_xpath makes an expression tied to no page, and HtmlTree::query evaluates it with a fresh
 * context per call, so calls share only the tree and the compiled expression. libxml2's error text
 * is gathered in a string the caller owns and ends up in the thrown Error.
 */
#include "bookspider/pages/html_tree.h"

#include <climits>

#include "bookspider/error.h"

namespace bookspider {
namespace {

struct XPathContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct ParserContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};
struct XmlCharDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// libxml2 prints XPath errors unless the context takes them: the first one
// is kept for the message instead.
void keep_first_error(void* user, xmlError* error) {
  auto& reason = *static_cast<std::string*>(user);
  if (!reason.empty() || !error || !error->message) return;
  reason = error->message;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
}

// The context keeps the address of `reason`, so callers declare the string first and it outlives
// the context. A null `doc` is enough for compiling.
std::unique_ptr<xmlXPathContext, XPathContextDeleter> new_context(xmlDoc* doc,
                                                                  std::string& reason) {
  std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(doc));
  if (!context) throw Error("xmlXPathNewContext failed: out of memory");
  context->error = keep_first_error;
  context->userData = &reason;
  return context;
}

// libxml2 keeps an XPath error's xmlXPathError as an offset from XML_XPATH_EXPRESSION_OK.
bool went_past_limits(const xmlXPathContext& context) {
  // Only an XPath error's code can be read as such an offset.
  if (context.lastError.domain != XML_FROM_XPATH) return false;
  const int error = context.lastError.code - XML_XPATH_EXPRESSION_OK;
  return error == XPATH_OP_LIMIT_EXCEEDED || error == XPATH_RECURSION_LIMIT_EXCEEDED;
}

}  // namespace

CompiledXPath compile_xpath(const std::string& expression) {
  if (expression.empty()) return nullptr;
  std::string reason;
  const auto context = new_context(nullptr, reason);
  CompiledXPath compiled(
      xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(expression.c_str())));
  if (!compiled) {
    throw Error("not an XPath 1.0 expression: " + expression +
                (reason.empty() ? "" : " (" + reason + ")"));
  }
  return compiled;
}

HtmlTree::HtmlTree(std::string_view text, std::string_view source) : source_(source) {
  // htmlCtxtReadMemory takes the length as an int, so the cast below needs this bound.
  if (text.size() > INT_MAX) throw Error(source_ + ": page too large to parse");
  const std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
  if (!context) throw Error("htmlNewParserCtxt failed: out of memory");
  // COMPACT keeps short text in the node itself: fewer allocations, the same text.
  doc_.reset(htmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()),
                                nullptr, "UTF-8", html_parse_options | HTML_PARSE_COMPACT));
  // Tested before the parser error, so a page without an element is reported as such even when the
  // parser also stopped. A tree that does exist may still be cut short, which the next check
  // catches.
  if (!doc_ || !xmlDocGetRootElement(doc_.get())) {
    throw Error(source_ + ": the page has no HTML content (no root element)");
  }
  throw_if_parse_stopped(*context, source_);
}

std::vector<std::string> HtmlTree::query(const xmlXPathCompExpr* expression) const {
  std::vector<std::string> strings;
  if (!expression) return strings;
  std::string reason;
  const auto context = new_context(doc_.get(), reason);
  context->opLimit = xpath_operation_limit;
  const std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
      xmlXPathCompiledEval(const_cast<xmlXPathCompExpr*>(expression), context.get()));
  // Giving up leaves no usable result either, so this test comes first; after the null check it
  // would surface as a plain Error.
  if (went_past_limits(*context)) {
    throw ExpressionGaveUp(source_ + ": the XPath expression gave up past " +
                           std::to_string(xpath_operation_limit) +
                           " operations; it walks the page too often: make it simpler");
  }
  if (!result) {
    throw Error(source_ + ": an XPath expression could not be evaluated" +
                (reason.empty() ? "" : " (" + reason + ")"));
  }
  if (result->type == XPATH_NODESET) {
    if (!result->nodesetval) return strings;
    const xmlNodeSet& nodes = *result->nodesetval;
    strings.reserve(static_cast<std::size_t>(nodes.nodeNr));
    for (int i = 0; i < nodes.nodeNr; ++i) {
      // An element's content is the text of all its descendants joined. A null content still adds
      // an empty string, so the list keeps one entry per node.
      const std::unique_ptr<xmlChar, XmlCharDeleter> content(xmlNodeGetContent(nodes.nodeTab[i]));
      strings.emplace_back(content ? reinterpret_cast<const char*>(content.get()) : "");
    }
    return strings;
  }
  // Strings, numbers and booleans end here as one string: count(//p) on a page with three
  // paragraphs gives "3".
  const std::unique_ptr<xmlChar, XmlCharDeleter> value(xmlXPathCastToString(result.get()));
  if (value) strings.emplace_back(reinterpret_cast<const char*>(value.get()));
  return strings;
}

}  // namespace bookspider
