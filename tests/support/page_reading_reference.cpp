#include "page_reading_reference.h"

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
  std::string text = titles.front() + "\n";
  for (const std::string& paragraph : page.query(R"(//div[@id="content"]/text())")) {
    const std::string_view kept = bookspider::trim_paragraph(paragraph);
    if (kept.empty()) continue;
    text += '\n';
    text += kept;
  }
  return text;
}

std::vector<bookspider::ChapterLink> chapter_links_by_tree(std::string_view body,
                                                           const std::string& base_url,
                                                           const std::string& source) {
  const bookspider::HtmlDocument page = bookspider::parse_page(body, source);
  const auto hrefs = page.query("//dd/a/@href");
  const auto names = page.query("//dd/a/text()");
  if (names.size() < hrefs.size()) {
    throw bookspider::Error(source + ": the page has " + std::to_string(hrefs.size()) +
                            " links but only " + std::to_string(names.size()) + " chapter names");
  }
  std::vector<bookspider::ChapterLink> chapters;
  for (std::size_t i = 0; i < hrefs.size(); ++i) chapters.push_back({base_url + hrefs[i], names[i]});
  return chapters;
}

std::string chapter_text_by_stream(std::string_view body, std::string_view url,
                                   std::initializer_list<std::size_t> pieces) {
  const std::vector<std::size_t> sizes(pieces);
  bookspider::Utf8Stream utf8{std::string(url)};
  std::string received;
  for (std::size_t i = 0; !body.empty(); ++i) {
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
