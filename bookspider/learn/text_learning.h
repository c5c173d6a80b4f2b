#pragma once

#include <optional>
#include <string>

#include "bookspider/learn/page_nodes.h"

namespace bookspider {

// The element of a chapter page that holds its prose.
struct TextBlock {
  xmlNode* node = nullptr;
  bool paragraphs = false;  // one <p> a paragraph; else text between <br>
  std::size_t weight = 0;   // bytes of text it holds as such
};

struct TextFinding {
  std::optional<TextBlock> block;
  std::string undecided;  // why there is none
  std::size_t heaviest = 0;  // the heaviest block's weight, found or not
};

// The text `element` holds of its own, as lines between <br> or as <p>
// children, whichever weighs more (weight 0 when it holds none).
TextBlock weigh_block(xmlNode* element);

// The block that holds the most text of its own, as lines between <br> or
// as <p> children, if no other block apart from it comes near.
TextFinding find_text_block(const PageNodes& page);

// The expression of the block's paragraphs, from `container` (an
// expression that selects the block alone).
std::string paragraphs_expression(const std::string& container, const TextBlock& block);

// The heading (h1, h2, h3) that names chapter `name`, without page markers;
// else the first h1; null when the page has neither.
xmlNode* find_heading(const PageNodes& page, const std::string& name);

// The expression of the chapter title in `heading`: its text, cut before a
// first page marker ("（1/2）") when the heading has one.
std::string title_expression(const PageNodes& page, xmlNode* heading);

// A "下一页" link on `page` to a later page of the chapter whose first page
// has the path `chapter_path` (named after it: 12_2.html after 12.html), and
// an expression whose first href is it; nothing when the page has none.
struct NextLink {
  std::string address, expression;
};
std::optional<NextLink> next_page_link(const PageNodes& page, std::string_view chapter_path);

}  // namespace bookspider
