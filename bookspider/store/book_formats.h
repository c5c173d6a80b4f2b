#pragma once

#include <optional>
#include <string_view>

namespace bookspider {

// The files a download writes the book as: the text file, the EPUB, or both.
enum class BookFormats { txt, epub, both };

constexpr bool writes_txt(BookFormats formats) { return formats != BookFormats::epub; }
constexpr bool writes_epub(BookFormats formats) { return formats != BookFormats::txt; }

// "txt", "epub", "both".
constexpr std::string_view book_formats_name(BookFormats formats) {
  switch (formats) {
    case BookFormats::epub: return "epub";
    case BookFormats::both: return "both";
    default: return "txt";
  }
}

constexpr std::optional<BookFormats> book_formats_named(std::string_view name) {
  for (const BookFormats formats : {BookFormats::txt, BookFormats::epub, BookFormats::both}) {
    if (book_formats_name(formats) == name) return formats;
  }
  return std::nullopt;
}

}  // namespace bookspider
