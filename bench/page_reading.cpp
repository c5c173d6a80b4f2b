// CPU time per chapter page for the page text rule, read the way the program
// does (UTF-8 check, then one parser pass with callbacks) and the way it did
// before (UTF-8 check, libxml2 tree, XPath), on one thread:
//   bench_page_reading [characters per page] [pages]
// prints, per round, microseconds per page of each. Figures only; nothing is asserted.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bookspider/pages/chapter_file.h"
#include "page_reading_reference.h"
#include "site_pages.h"

int main(int argc, char** argv) {
  const std::size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string page =
      testsite::chapter_page("第一章 风起", testsite::chinese_paragraphs(7, characters));
  std::size_t kept = 0;  // so that neither loop is optimised away
  for (int round = 1; round <= 3; ++round) {
    const std::clock_t begin = std::clock();
    for (int i = 0; i < pages; ++i) kept += testsite::chapter_text_by_tree(page, "page").size();
    const std::clock_t middle = std::clock();
    for (int i = 0; i < pages; ++i) kept += bookspider::chapter_file_text(page, "page").size();
    const std::clock_t end = std::clock();
    const auto per_page = [&](std::clock_t from, std::clock_t to) {
      return 1e6 * static_cast<double>(to - from) / CLOCKS_PER_SEC / pages;
    };
    std::printf("round %d, page of %zu bytes: tree and XPath %.1f us, callbacks %.1f us\n", round,
                page.size(), per_page(begin, middle), per_page(middle, end));
  }
  return kept == 0;
}
