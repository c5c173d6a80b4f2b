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

// The cache file's text for a whole chapter page: strict UTF-8, then
// chapter_page_text. Throws Error for invalid UTF-8 or a page without title.
std::string chapter_file_text(std::string_view body, std::string_view url);

}  // namespace bookspider
