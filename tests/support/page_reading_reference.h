#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookspider/records.h"

namespace testsite {

// The page text rule as a whole-page tree parse and XPath queries: the
// reference the streaming extractor is held to, errors included.
std::string chapter_text_by_tree(std::string_view body, std::string_view url);

// The chapter list rule as a tree parse and XPath queries ("//dd/a/@href"
// paired by position with "//dd/a/text()"), the reference for chapter_links.
std::vector<bookspider::ChapterLink> chapter_links_by_tree(std::string_view body,
                                                           const std::string& base_url,
                                                           const std::string& source);

// The search result rule as a tree parse and XPath queries, the reference
// for search_hits: links //td[@class="even"]/a/@href paired by position with
// //td[@class="even"]/a/text(), //td[@class="odd"]/a/text(),
// //td[@class="even"]/text() and //tr/td[4]/text().
std::vector<bookspider::BookRecord> search_hits_by_tree(std::string_view body,
                                                        const std::string& source);

// The streaming extractor fed `body` in pieces of the given sizes, cycled
// (0 stands for the rest).
std::string chapter_text_by_stream(std::string_view body, std::string_view url,
                                   std::initializer_list<std::size_t> pieces);

// Links and hits one a line, fields split by " | ", so that readings compare as strings.
std::string listed(const std::vector<bookspider::ChapterLink>& links);
std::string listed(const std::vector<bookspider::BookRecord>& hits);

// Either the text or "error: <message>", so that both paths compare as strings.
template <typename Extract>
std::string outcome(Extract&& extract) {
  try {
    return extract();
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
}

}  // namespace testsite
