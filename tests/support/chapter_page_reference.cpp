/*
 * Gets a chapter page's title and paragraphs by two separate routes: XPath queries over a parsed
 * document, and the page parser fed with a body that first passed the UTF-8 check piece by piece.
 */
#include "chapter_page_reference.h"

#include <vector>

#include "bookspider/chapter_page_parser.h"
#include "bookspider/utf8_stream.h"
#include "bookspider/error.h"
#include "bookspider/html_document.h"
#include "bookspider/text.h"

namespace testsite {

std::string chapter_text_by_tree(std::string_view body, std::string_view url) {
  const bookspider::HtmlDocument page = bookspider::parse_page(body, url);
  const auto titles = page.query("//h1/text()");
  if (titles.empty()) {
    throw bookspider::Error(std::string(url) + ": the chapter page has no title (h1)");
  }
  // A title T with paragraphs A and B becomes "T\n\nA\nB": one blank line after the title, no line
  // end after the last paragraph.
  std::string text = titles.front() + "\n";
  for (const std::string& paragraph : page.query(R"(//div[@id="content"]/text())")) {
    const std::string_view kept = bookspider::trim_paragraph(paragraph);
    if (kept.empty()) continue;
    text += '\n';
    text += kept;
  }
  return text;
}

std::string chapter_text_by_stream(std::string_view body, std::string_view url,
                                   std::initializer_list<std::size_t> pieces) {
  const std::vector<std::size_t> sizes(pieces);
  bookspider::Utf8Stream utf8{std::string(url)};
  std::string received;
  for (std::size_t i = 0; !body.empty(); ++i) {
    // Sizes are used in rotation, and an empty list or a 0 takes all that is left, so 10 bytes
    // with pieces {3, 0} go as 3 and 7.
    const std::size_t size = sizes.empty() || sizes[i % sizes.size()] == 0
                                 ? body.size()
                                 : std::min(body.size(), sizes[i % sizes.size()]);
    utf8.check(body.substr(0, size));
    received.append(body.substr(0, size));
    body.remove_prefix(size);
  }
  utf8.finish();
  return bookspider::chapter_page_text(received, url);
}

}  // namespace testsite
