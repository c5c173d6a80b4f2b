/*
 * Searches the site and reads chapter lists by fetching a page, running several XPath queries over
 * it and joining their results by position. Entry i of each list is taken to describe the same
 * book or chapter, so the queries have to match once per row; require_entries stops a list that is
 * too short before it is indexed. Both methods send their requests through the one session.
 */
#include "bookspider/biquge.h"

#include "bookspider/form_encoding.h"
#include "bookspider/html_document.h"
#include "bookspider/site.h"

namespace bookspider {
namespace {

// The site's root address, fixed at build time (CMake cache variable BOOKSPIDER_BASE_URL).
constexpr std::string_view default_base_url = BOOKSPIDER_BASE_URL;

// The entries of `list` paired with the links by position; a shorter list is an error.
void require_entries(const std::vector<std::string>& list, std::size_t links, const char* what,
                     const std::string& source) {
  // A longer list passes and its surplus is not read; 10 links with 9 names throw.
  if (list.size() < links) {
    throw Error(source + ": the page has " + std::to_string(links) + " links but only " +
                std::to_string(list.size()) + " " + what);
  }
}

}  // namespace

BiQuGe::BiQuGe() : BiQuGe(std::string(default_base_url)) {}

// The session is given this->limits because plain limits would be the parameter; the member must
// therefore be declared before session.
BiQuGe::BiQuGe(std::string base_url, Limits limits)
    : base_url(std::move(base_url)), limits(limits), session(this->limits) {}

std::vector<BookRecord> BiQuGe::search_book(const std::string& searchkey) {
  const std::string address = base_url + std::string(search_path);
  const HtmlDocument page =
      parse_page(session.post_form(address, encode_form_field("searchkey", searchkey)), address);

  const auto links = page.query(R"(//td[@class="even"]/a/@href)");
  const auto names = page.query(R"(//td[@class="even"]/a/text())");
  const auto latest = page.query(R"(//td[@class="odd"]/a/text())");
  // Takes text lying directly in the cell; a book's name lies inside the cell's link and is not
  // matched here.
  const auto authors = page.query(R"(//td[@class="even"]/text())");
  const auto updates = page.query(R"(//tr/td[4]/text())");
  require_entries(names, links.size(), "book names", address);
  require_entries(latest, links.size(), "latest chapters", address);
  require_entries(authors, links.size(), "authors", address);
  require_entries(updates, links.size(), "update times", address);

  std::vector<BookRecord> records;
  records.reserve(links.size());
  // A page without hits has no links, passes the checks and gives an empty result.
  for (std::size_t i = 0; i < links.size(); ++i) {
    records.push_back({names[i], latest[i], authors[i], updates[i], links[i]});
  }
  return records;
}

std::vector<ChapterLink> BiQuGe::get_chapter_list(const std::string& book_url) {
  const HtmlDocument page = parse_page(session.get(book_url), book_url);
  const auto hrefs = page.query("//dd/a/@href");
  const auto names = page.query("//dd/a/text()");
  require_entries(names, hrefs.size(), "chapter names", book_url);

  std::vector<ChapterLink> chapters;
  chapters.reserve(hrefs.size());
  for (std::size_t i = 0; i < hrefs.size(); ++i) {
    // base_url is put in front unchecked, so the hrefs are expected to be relative to the site's
    // root.
    chapters.push_back({base_url + hrefs[i], names[i]});
  }
  return chapters;
}

}  // namespace bookspider
