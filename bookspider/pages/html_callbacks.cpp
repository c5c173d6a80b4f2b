#include "bookspider/pages/html_callbacks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "bookspider/error.h"

namespace bookspider {
namespace {

struct ParserContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

namespace {

// The page handed to libxml2 a block at a time: read from memory, the parser
// would first copy the page whole, and the copy again to decode it, so a
// page would take three times its size while it is read. Read this way it
// keeps a few blocks, whatever the page's size.
struct PageSource {
  std::string_view rest;

  static int read(void* source, char* buffer, int length) {
    auto& self = *static_cast<PageSource*>(source);
    const std::size_t size = std::min(self.rest.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, self.rest.data(), size);
    self.rest.remove_prefix(size);
    return static_cast<int>(size);
  }
  static int close(void*) { return 0; }
};

}  // namespace

void throw_if_parse_stopped(const htmlParserCtxt& context, std::string_view source) {
  const xmlError& last = context.lastError;
  if (last.level == XML_ERR_FATAL) {
    std::string reason = last.message ? last.message : "fatal parser error";
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    throw Error(std::string(source) + ": the page could not be parsed whole (libxml2: " + reason +
                ")");
  }
}

void read_html(std::string_view text, std::string_view source, const htmlSAXHandler& handler,
               void* user) {
  if (text.size() > INT_MAX) throw Error(std::string(source) + ": page too large to parse");
  const std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
  if (!context) throw Error("htmlNewParserCtxt failed: out of memory");
  *context->sax = handler;
  context->sax->initialized = 1;
  context->userData = user;
  // Read from memory, the parser drops a leading byte order mark as it sets
  // the page's encoding; read in blocks, it would see none yet and keep it
  // as a character.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  PageSource page{text};
  // With no startDocument callback no document is made; should one be, it goes.
  const std::unique_ptr<xmlDoc, XmlDocDeleter> none(
      htmlCtxtReadIO(context.get(), &PageSource::read, &PageSource::close, &page, nullptr,
                     "UTF-8", html_parse_options));
  throw_if_parse_stopped(*context, source);
}

void read_html_page(std::string_view text, std::string_view source, const htmlSAXHandler& handler,
                    void* user, const std::function<bool()>& root_seen) {
  const auto no_root = [&] {
    return Error(std::string(source) + ": the page has no HTML content (no root element)");
  };
  try {
    read_html(text, source, handler, user);
  } catch (const Error&) {
    if (!root_seen()) throw no_root();
    throw;
  }
  if (!root_seen()) throw no_root();
}

}  // namespace bookspider
