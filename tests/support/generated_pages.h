#pragma once

#include <cstdint>
#include <string>

namespace testsite {

// A random chapter-like page built from pieces that stress the HTML parser's
// repairs: unclosed and stray tags, nested and repeated h1 and content divs,
// entities, comments, script and style, doctypes, byte order marks, blanks
// between tags, multibyte text, now and then a NUL or bytes that are not
// UTF-8. The same seed gives the same page.
std::string generated_chapter_page(std::uint32_t seed);

// The same for chapter list pages: dd and a elements, open and closed or not,
// among the same stressing pieces.
std::string generated_list_page(std::uint32_t seed);

// The same for search result pages: rows of cells of class even and odd,
// links in them or not, among stray rows, cells and the stressing pieces.
std::string generated_search_page(std::uint32_t seed);

}  // namespace testsite
