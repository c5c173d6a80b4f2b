/*
 * Formats records as tab-separated lines, one record a line, with each column passed through
 * printable_text.
 */
#include "bookdownload/terminal/hit_lines.h"

#include "bookspider/pages/printable_text.h"

namespace bookdownload {

std::string column_line(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += '\t';
    std::string column;
    // A tab or line break inside a column becomes a space, so two columns always give one tab.
    for (const char c : columns[i]) column += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    line += bookspider::printable_text(column);
  }
  return line;
}

std::string hit_line(const bookspider::BookRecord& hit) {
  return column_line({hit.book_name, hit.latest_chapter, hit.author, hit.update, hit.book_url});
}

}  // namespace bookdownload
