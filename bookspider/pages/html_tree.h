#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/pages/html_callbacks.h"

namespace bookspider {

// An expression that went past the bound set on every evaluation
// (xpath_operation_limit): one that walks the page once a node it walks.
class ExpressionGaveUp : public Error {
 public:
  using Error::Error;
};

// The operations (libxml2 counts nodes walked and steps taken) one
// evaluation may take: expressions of the usual shapes take 160,000 to
// 700,000 on a list page of 20,000 chapters, and at this bound an expression
// gives up well within a second.
inline constexpr unsigned long xpath_operation_limit = 5'000'000;

struct XPathDeleter {
  void operator()(xmlXPathCompExpr* expression) const { xmlXPathFreeCompExpr(expression); }
};
using CompiledXPath = std::unique_ptr<xmlXPathCompExpr, XPathDeleter>;

// An XPath 1.0 expression compiled once, to be evaluated on many pages (from
// several threads at once). Throws Error with libxml2's reason when it
// does not compile; an empty expression compiles to nothing.
CompiledXPath compile_xpath(const std::string& expression);

// An HTML page parsed by libxml2's lenient parser into a tree (the same
// parser and options as the callback readings), queried with XPath.
class HtmlTree {
 public:
  // `text` is UTF-8: a charset the page declares is not applied. Throws
  // Error, naming `source`, when the parser builds no root element or stops.
  HtmlTree(std::string_view text, std::string_view source);

  // The expression's result as strings in document order: attribute values
  // and text-node contents as parsed (entities resolved, nothing trimmed);
  // a string result as one string. A null expression finds nothing. Throws
  // ExpressionGaveUp past xpath_operation_limit.
  std::vector<std::string> query(const xmlXPathCompExpr* expression) const;

 private:
  std::unique_ptr<xmlDoc, XmlDocDeleter> doc_;
  std::string source_;
};

}  // namespace bookspider
