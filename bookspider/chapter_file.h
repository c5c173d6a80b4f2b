#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bookspider {

// "0007.txt", "12345.txt": the number zero-padded to at least four digits.
std::string chapter_file_name(int number);

// The chapter number a cache file name stands for, or nothing when the name
// is not digits followed by ".txt".
std::optional<int> chapter_number_of(std::string_view file_name);

// The cache file's text for a chapter page: the first h1 text as found, an
// empty line, then the trimmed non-empty paragraphs of div#content, joined by
// LF with none after the last. Throws Error for invalid UTF-8 or a page without title.
std::string chapter_file_text(std::string_view body, std::string_view url);

}  // namespace bookspider
