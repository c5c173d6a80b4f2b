/*
 * Names cache files by chapter number, reads the number back from such a name, and turns a
 * downloaded page into the text its file holds.
 */
#include "bookspider/chapter_file.h"

#include <charconv>
#include <cstdio>

#include "bookspider/error.h"
#include "bookspider/html_document.h"
#include "bookspider/text.h"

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
  // from_chars accepts a leading minus, so that is refused separately; a number too large for int
  // comes back as an error, and the end check refuses "12a.txt". Padding is not required: "7.txt"
  // gives 7 just as "0007.txt" does.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      digits.front() == '-') {
    return std::nullopt;
  }
  return number;
}

std::string chapter_file_text(std::string_view body, std::string_view url) {
  const HtmlDocument page = parse_page(body, url);
  const auto titles = page.query("//h1/text()");
  if (titles.empty()) throw Error(std::string(url) + ": the chapter page has no title (h1)");

  // Title, line break, then each kept paragraph after a line break: the first
  // paragraph thus follows an empty line, and nothing follows the last.
  std::string text = titles.front() + "\n";
  // Only text directly inside the div matches, not text within nested elements.
  for (const std::string& paragraph : page.query(R"(//div[@id="content"]/text())")) {
    const std::string_view kept = trim_paragraph(paragraph);
    if (kept.empty()) continue;
    text += '\n';
    text += kept;
  }
  return text;
}

}  // namespace bookspider
