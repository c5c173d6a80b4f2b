#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Pages shaped like the novel site's, for loopback test servers, the demo
// site and the benchmark's static site.
namespace testsite {

struct SearchHit {
  std::string book_name, book_url, latest_chapter, author, update;
};

struct ChapterEntry {
  std::string href, name;
};

// Text with &, <, > and " escaped for HTML.
std::string escape_html(std::string_view text);

// The result table of a search, one row per hit, under a heading row.
std::string search_page(const std::vector<SearchHit>& hits);

// The chapter list: one <dd><a href=...> per chapter, in order.
std::string chapter_list_page(std::string_view book_name, const std::vector<ChapterEntry>& chapters);

// A chapter: the title in <h1>, paragraphs in div#content, each indented with
// four no-break spaces and followed by two <br />, as the site writes them.
std::string chapter_page(std::string_view title, const std::vector<std::string>& paragraphs);

// Deterministic Chinese prose of about `characters` characters, in paragraphs
// of 40 to 200 characters with Chinese punctuation.
std::vector<std::string> chinese_paragraphs(unsigned seed, std::size_t characters);

// How a chapter stands in the merged book: title, empty line, paragraphs, each line ended by LF.
std::string book_text_of(std::string_view title, const std::vector<std::string>& paragraphs);

}  // namespace testsite
