#pragma once

#include <string>
#include <vector>

#include "bookspider/records.h"

namespace bookdownload {

// Values as one line of tab-separated columns, as the commands that list
// things print them. A tab or line break inside a value becomes a space, so
// every line keeps its columns; the values are site text, made printable
// (bookspider::printable_text).
std::string column_line(const std::vector<std::string>& columns);

// A search hit as one line of tab-separated columns, in the window's column
// order: book name, latest chapter, author, update, book link.
std::string hit_line(const bookspider::BookRecord& hit);

}  // namespace bookdownload
