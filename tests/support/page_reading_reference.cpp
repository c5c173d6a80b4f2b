/*
 * Turns page bytes into chapter text, chapter links or search hits by two routes, so that tests
 * can compare the results. The tree functions parse the whole body, run XPath queries and pair the
 * resulting lists by index, throwing bookspider::Error when a list is too short. The stream
 * function cuts the body into pieces for the UTF-8 check, then hands the rejoined bytes to the
 * library's own chapter parser. The listing functions flatten records into strings for comparison.
 */
#include "page_reading_reference.h"

#include <vector>

#include "bookspider/pages/chapter_page_parser.h"
#include "bookspider/net/utf8_stream.h"
#include "bookspider/error.h"
#include "html_document.h"
#include "bookspider/pages/text.h"

namespace testsite {

std::string chapter_text_by_tree(std::string_view body, std::string_view url) {
  const testsite::HtmlDocument page = testsite::parse_page(body, url);
  const auto titles = page.query("//h1/text()");
  if (titles.empty()) {
    throw bookspider::Error(std::string(url) + ": the chapter page has no title (h1)");
  }
  // The title's newline plus the one before each paragraph leaves a blank line after the title:
  // title T with paragraphs a and b gives "T\n\na\nb". With no paragraph kept, the text is "T\n".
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
  const testsite::HtmlDocument page = testsite::parse_page(body, source);
  const auto hrefs = page.query("//dd/a/@href");
  const auto names = page.query("//dd/a/text()");
  // Surplus names pass and are ignored; too few would make names[i] below read past the end.
  if (names.size() < hrefs.size()) {
    throw bookspider::Error(source + ": the page has " + std::to_string(hrefs.size()) +
                            " links but only " + std::to_string(names.size()) + " chapter names");
  }
  std::vector<bookspider::ChapterLink> chapters;
  // Plain concatenation, with no URL resolving: base_url must end where the href begins.
  for (std::size_t i = 0; i < hrefs.size(); ++i) chapters.push_back({base_url + hrefs[i], names[i]});
  return chapters;
}

namespace {

// Called before the lists are indexed by link position, so a longer list is accepted and its tail
// goes unused.
void require_entries(const std::vector<std::string>& list, std::size_t links, const char* what,
                     const std::string& source) {
  if (list.size() < links) {
    throw bookspider::Error(source + ": the page has " + std::to_string(links) + " links but only " +
                            std::to_string(list.size()) + " " + what);
  }
}

}  // namespace

std::vector<bookspider::BookRecord> search_hits_by_tree(std::string_view body,
                                                        const std::string& source) {
  const testsite::HtmlDocument page = testsite::parse_page(body, source);
  const auto links = page.query(R"(//td[@class="even"]/a/@href)");
  const auto names = page.query(R"(//td[@class="even"]/a/text())");
  const auto latest = page.query(R"(//td[@class="odd"]/a/text())");
  const auto authors = page.query(R"(//td[@class="even"]/text())");
  const auto updates = page.query(R"(//tr/td[4]/text())");
  // The order of these checks decides which shortage is reported when several columns are short.
  require_entries(names, links.size(), "book names", source);
  require_entries(latest, links.size(), "latest chapters", source);
  require_entries(authors, links.size(), "authors", source);
  require_entries(updates, links.size(), "update times", source);
  std::vector<bookspider::BookRecord> records;
  for (std::size_t i = 0; i < links.size(); ++i) {
    // Filled by position, so the order must follow BookRecord's fields. The link stays as the page
    // wrote it, unlike chapter links, which get a base.
    records.push_back({names[i], latest[i], authors[i], updates[i], links[i]});
  }
  return records;
}

std::string listed(const std::vector<bookspider::ChapterLink>& links) {
  std::string out;
  for (const auto& link : links) out += link.chapter_url + " | " + link.chapter_name + "\n";
  return out;
}

std::string listed(const std::vector<bookspider::BookRecord>& hits) {
  std::string out;
  for (const auto& hit : hits) {
    out += hit.book_name + " | " + hit.latest_chapter + " | " + hit.author + " | " + hit.update +
           " | " + hit.book_url + "\n";
  }
  return out;
}

std::string chapter_text_by_stream(std::string_view body, std::string_view url,
                                   std::initializer_list<std::size_t> pieces) {
  const std::vector<std::size_t> sizes(pieces);
  bookspider::Utf8Stream utf8{std::string(url)};
  std::string received;
  for (std::size_t i = 0; !body.empty(); ++i) {
    // Never 0 while body has bytes, so the loop ends. For 10 bytes, {4} gives 4, 4, 2 and {3, 0}
    // gives 3, 7.
    const std::size_t size = sizes.empty() || sizes[i % sizes.size()] == 0
                                 ? body.size()
                                 : std::min(body.size(), sizes[i % sizes.size()]);
    utf8.check(body.substr(0, size));
    received.append(body.substr(0, size));
    body.remove_prefix(size);
  }
  // Comes after the last piece, since only then is a character left incomplete known to be cut
  // short. An empty body gets here too, without a single check call.
  utf8.finish();
  return bookspider::chapter_page_text(received, url);
}

}  // namespace testsite
