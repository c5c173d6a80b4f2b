#pragma once

#include <string>

#include "bookspider/records.h"

namespace bookdownload {

// A search hit as one line of tab-separated columns, in the window's column
// order: book name, latest chapter, author, update, book link. A tab or line
// break inside a value becomes a space, so every hit stays one line of five columns.
std::string hit_line(const bookspider::BookRecord& hit);

}  // namespace bookdownload
