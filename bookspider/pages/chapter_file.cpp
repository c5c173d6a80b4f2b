/*
 * Maps chapter numbers to cache file names and back, and turns a chapter page's bytes into such a
 * file's text, checking them first because chapter_page_text requires valid UTF-8.
 */
#include "bookspider/pages/chapter_file.h"

#include <charconv>
#include <cstdio>

#include "bookspider/pages/chapter_page_parser.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {

std::string chapter_file_name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.txt", number);
  return name;
}

std::optional<int> chapter_number_of(std::string_view file_name) {
  constexpr std::string_view suffix = ".txt";
  if (!file_name.ends_with(suffix)) return std::nullopt;
  const std::string_view digits = file_name.substr(0, file_name.size() - suffix.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops at the first non-digit, so "12a.txt" fails the end test; "7.txt" gives 7,
  // just as "0007.txt" does.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      digits.front() == '-') {
    return std::nullopt;
  }
  return number;
}

std::string chapter_file_text(std::string_view body, std::string_view url) {
  check_utf8(body, url);
  return chapter_page_text(body, url);
}

}  // namespace bookspider
