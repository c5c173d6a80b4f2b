#pragma once

#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// A channel's chapter list in reading order. An address listed more than
// once (a page's "latest chapters" block the list expression did not leave
// out) keeps the place of its last occurrence only: such a block comes
// before the full list, so the full list's place wins. Then, for a site that
// lists the newest chapter first, the list is turned around.
void put_in_reading_order(std::vector<ChapterLink>& chapters, bool newest_first);

// Whether the numbers in the chapters' names ("第12章", "12.", "第十二章")
// mostly go down, as on a list that shows the newest chapter first.
bool numbers_descend(const std::vector<ChapterLink>& chapters);

}  // namespace bookspider
