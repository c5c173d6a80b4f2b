#include "bookdownload/terminal/hit_lines.h"

#include <array>

namespace bookdownload {
namespace {

std::string one_column(std::string value) {
  for (char& c : value) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return value;
}

}  // namespace

std::string hit_line(const bookspider::BookRecord& hit) {
  const std::array<const std::string*, 5> columns{&hit.book_name, &hit.latest_chapter, &hit.author,
                                                  &hit.update, &hit.book_url};
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += '\t';
    line += one_column(*columns[i]);
  }
  return line;
}

}  // namespace bookdownload
