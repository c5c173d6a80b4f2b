/*
 * Runs libxml2's HTML parser over a page in memory with the caller's callbacks in place of its
 * own, then turns a parse that stopped early into an Error.
 */
#include "bookspider/html_callbacks.h"

#include <climits>
#include <memory>
#include <string>

#include "bookspider/error.h"
#include "bookspider/html_document.h"

namespace bookspider {
namespace {

struct ParserContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

void read_html(std::string_view text, std::string_view source, const htmlSAXHandler& handler,
               void* user) {
  // The parser takes the length as an int, so a larger size would not survive the cast below.
  if (text.size() > INT_MAX) throw Error(std::string(source) + ": page too large to parse");
  const std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
  if (!context) throw Error("htmlNewParserCtxt failed: out of memory");
  *context->sax = handler;
  context->sax->initialized = 1;
  // Callbacks get this pointer as their first argument instead of the parser context.
  context->userData = user;
  // With no startDocument callback no document is made; should one be, it goes.
  const std::unique_ptr<xmlDoc, XmlDocDeleter> none(
      htmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr,
                         "UTF-8", html_parse_options));
  throw_if_parse_stopped(*context, source);
}

}  // namespace bookspider
