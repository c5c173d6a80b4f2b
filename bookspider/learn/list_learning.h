#pragma once

#include <string>
#include <vector>

#include "bookspider/learn/page_nodes.h"
#include "bookspider/records.h"

namespace bookspider {

// What the first page of a book's chapter list shows of how it is built.
struct LearnedList {
  std::string links, names;  // XPath expressions of the chapters' hrefs and names
  std::string next_page;     // of the list's next page; empty when none was seen
  bool newest_first = false;  // the chapters' numbers go down the page
  std::vector<ChapterLink> chapters;  // what the expressions find on this page
  std::vector<std::string> hrefs;     // their hrefs as written
  std::string book_name, author;      // as the page names them (author: when it does)
};

struct ListFinding {
  LearnedList list;
  std::string undecided;  // what could not be decided; empty when the list was found
};

// The table of contents on `page`: the run of sibling links under one
// container whose texts look like chapter titles, without a block of the
// newest chapters that repeats addresses of the list above it. Navigation,
// rankings and recommendations are left out because their texts are no
// chapter titles. Two runs alike and apart leave it undecided.
ListFinding learn_list(const PageNodes& page);

// The book's name and author as the list page names them.
void name_the_book(const PageNodes& page, LearnedList& list);

// Whether `text` reads as a link to the next page ("下一页").
bool is_next_page_text(std::string_view text);

}  // namespace bookspider
