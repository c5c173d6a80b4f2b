#include "bookspider/list_pages.h"

#include "bookspider/error.h"
#include "bookspider/html_document.h"

namespace bookspider {
namespace {

// The entries of `list` paired with the links by position; a shorter list is an error.
void require_entries(const std::vector<std::string>& list, std::size_t links, const char* what,
                     const std::string& source) {
  if (list.size() < links) {
    throw Error(source + ": the page has " + std::to_string(links) + " links but only " +
                std::to_string(list.size()) + " " + what);
  }
}

}  // namespace

std::vector<BookRecord> search_hits(std::string_view body, const std::string& source) {
  const HtmlDocument page = parse_page(body, source);
  const auto links = page.query(R"(//td[@class="even"]/a/@href)");
  const auto names = page.query(R"(//td[@class="even"]/a/text())");
  const auto latest = page.query(R"(//td[@class="odd"]/a/text())");
  const auto authors = page.query(R"(//td[@class="even"]/text())");
  const auto updates = page.query(R"(//tr/td[4]/text())");
  require_entries(names, links.size(), "book names", source);
  require_entries(latest, links.size(), "latest chapters", source);
  require_entries(authors, links.size(), "authors", source);
  require_entries(updates, links.size(), "update times", source);

  std::vector<BookRecord> records;
  records.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    records.push_back({names[i], latest[i], authors[i], updates[i], links[i]});
  }
  return records;
}

std::vector<ChapterLink> chapter_links(std::string_view body, const std::string& base_url,
                                       const std::string& source) {
  const HtmlDocument page = parse_page(body, source);
  const auto hrefs = page.query("//dd/a/@href");
  const auto names = page.query("//dd/a/text()");
  require_entries(names, hrefs.size(), "chapter names", source);

  std::vector<ChapterLink> chapters;
  chapters.reserve(hrefs.size());
  for (std::size_t i = 0; i < hrefs.size(); ++i) {
    chapters.push_back({base_url + hrefs[i], names[i]});
  }
  return chapters;
}

}  // namespace bookspider
