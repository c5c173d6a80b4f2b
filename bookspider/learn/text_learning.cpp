/*
 * Works out from one chapter page where its text, heading and next-page link stand, and writes
 * XPath expressions for them. Each candidate block is weighed by its bytes of text, and the
 * heaviest wins only if no separate block comes near it. Doubt about the text is returned as a
 * reason in the finding, not thrown.
 */
#include "bookspider/learn/text_learning.h"

#include <array>

#include "bookspider/error.h"
#include "bookspider/learn/chapter_titles.h"
#include "bookspider/learn/list_learning.h"
#include "bookspider/net/addresses.h"
#include "bookspider/pages/text.h"
#include "bookspider/run/chapter_reading.h"
#include "bookspider/store/earlier_chapters.h"

namespace bookspider {
namespace {

// Blocks of text near the heaviest one looked at before giving up.
constexpr std::size_t max_blocks_alike = 16;

// Elements whose text is never prose of the chapter.
constexpr std::array<std::string_view, 14> not_prose = {
    "script", "style", "head", "title", "a", "select", "option", "noscript", "textarea",
    "button", "nav", "header", "footer", "form"};

bool holds_no_prose(std::string_view tag) {
  for (std::string_view skipped : not_prose) {
    if (tag == skipped) return true;
  }
  return false;
}

// Bytes of text under `node` outside links, scripts and styles, at most `limit`.
std::size_t own_text(const xmlNode* node, std::size_t limit) {
  std::size_t bytes = 0;
  for (const xmlNode* at = node->children; at && bytes < limit;) {
    const bool skipped = holds_no_prose(tag_of(at));
    if (at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) {
      bytes += trim_paragraph(xml_view(at->content)).size();
    }
    // Skipped elements are not entered, so link text inside a paragraph adds nothing; the walk
    // goes on with the next sibling, or climbs until it finds one, and ends on reaching `node`.
    if (!skipped && at->children) {
      at = at->children;
      continue;
    }
    while (at && at != node && !at->next) at = at->parent;
    at = at && at != node ? at->next : nullptr;
  }
  return bytes;
}

}  // namespace

// Only direct children count, so a wrapper around the chapter's block does not inherit its weight.
// Loose text and <p> text are summed apart and the larger sum is the weight, never both: 300 bytes
// loose and 900 in paragraphs weigh 900. On a tie the loose text is taken.
TextBlock weigh_block(xmlNode* element) {
  std::size_t between_breaks = 0, in_paragraphs = 0, lines = 0, paragraphs = 0;
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      const std::size_t bytes = trim_paragraph(xml_view(child->content)).size();
      between_breaks += bytes;
      lines += bytes > 0;
    } else if (tag_of(child) == "p") {
      const std::size_t bytes = own_text(child, std::size_t{1} << 20);
      in_paragraphs += bytes;
      paragraphs += bytes > 0;
    }
  }
  if (in_paragraphs > between_breaks && paragraphs > 0) return {element, true, in_paragraphs};
  if (lines > 0) return {element, false, between_breaks};
  return {element, false, 0};
}

TextFinding find_text_block(const PageNodes& page) {
  TextFinding finding;
  std::vector<TextBlock> blocks;
  for (xmlNode* element : page.elements()) {
    // A <p> is no candidate itself, as its text already counts for its parent.
    if (holds_no_prose(tag_of(element)) || tag_of(element) == "p") continue;
    const TextBlock block = weigh_block(element);
    if (block.weight >= 20) blocks.push_back(block);
  }
  // `best` points into `blocks`, which must not grow from here on. Of equal weights the first met
  // stays best.
  const TextBlock* best = nullptr;
  for (const TextBlock& block : blocks) {
    if (!best || block.weight > best->weight) best = &block;
  }
  if (!best) {
    finding.undecided = page.address() + ": no block of chapter text found";
    return finding;
  }
  // Set before the rivals are checked, so the caller has the weight even when the choice stays
  // undecided.
  finding.heaviest = best->weight;
  std::size_t heavy = 0;
  for (const TextBlock& block : blocks) {
    // A rival needs at least six tenths of the best weight: against 1000 bytes, 600 counts and 599
    // does not. Multiplying both sides avoids the rounding of a division.
    if (&block == best || block.weight * 10 < best->weight * 6) continue;
    // Many blocks near the heaviest: no block stands out (and each would
    // cost a walk up the page).
    if (++heavy > max_blocks_alike) {
      finding.undecided = page.address() + ": many blocks of text alike; which one is the chapter's is not clear";
      return finding;
    }
    // A block inside the best one, or around it, is no rival, though it has counted towards the
    // limit above.
    if (lies_under(block.node, best->node) || lies_under(best->node, block.node)) continue;
    finding.undecided = page.address() + ": two blocks of text alike, " +
                        page.locate(best->node) + " and " + page.locate(block.node) +
                        "; which one is the chapter's is not clear";
    return finding;
  }
  finding.block = *best;
  return finding;
}

std::string paragraphs_expression(const std::string& container, const TextBlock& block) {
  return container + (block.paragraphs ? "/p/text()" : "/text()");
}

// An exact match wins at once; otherwise the first heading that contains the name, or is contained
// in it, and failing that the first h1, whatever it says. Null when there is none of these.
xmlNode* find_heading(const PageNodes& page, const std::string& name) {
  const std::string wanted = without_page_marker(name);
  xmlNode* first_h1 = nullptr;
  xmlNode* containing = nullptr;
  for (xmlNode* element : page.elements()) {
    const std::string_view tag = tag_of(element);
    if (tag != "h1" && tag != "h2" && tag != "h3") continue;
    if (tag == "h1" && !first_h1) first_h1 = element;
    const std::string text = without_page_marker(text_under(element, 400));
    // An empty text would be found in any name and pass for a containing match.
    if (text.empty()) continue;
    if (!wanted.empty() && text == wanted) return element;
    if (!containing && !wanted.empty() &&
        (text.find(wanted) != std::string::npos || wanted.find(text) != std::string::npos)) {
      containing = element;
    }
  }
  return containing ? containing : first_h1;
}

std::string title_expression(const PageNodes& page, xmlNode* heading) {
  const std::string located = page.locate(heading);
  if (located.empty()) return {};
  // XPath's substring-before gives an empty string when the marker is absent, so the marker is
  // appended first: with marker M, "T M" and plain "T" both come out as "T".
  if (const auto marker = first_page_marker(text_under(heading, 400))) {
    return "normalize-space(substring-before(concat(" + located + ", \"" + *marker + "\"), \"" +
           *marker + "\"))";
  }
  return located + "/text()";
}

std::optional<NextLink> next_page_link(const PageNodes& page, std::string_view chapter_path) {
  for (xmlNode* element : page.elements()) {
    if (tag_of(element) != "a" || !has_attribute(element, "href")) continue;
    const std::string text = squeezed(text_under(element, 60));
    if (!is_next_page_text(text)) continue;
    std::string address;
    try {
      // An address that cannot be resolved rules out its link alone, not the search for another.
      address = resolve_address(page.address(), attribute_of(element, "href"));
    } catch (const Error&) {
      continue;
    }
    const std::string_view path = address_path(address);
    // A link back to this page's own path would lead nowhere new, and one outside the chapter
    // would run into another chapter's text.
    if (path == address_path(page.address()) || !same_chapter(chapter_path, path)) continue;
    std::string expression = "//a[normalize-space(.)=\"" + text + "\"]";
    const std::vector<xmlNode*> found = page.select(expression);
    // The expression by link text is kept only if its first hit is this very link; otherwise an
    // earlier link with the same text would be followed, so the element's own location is used.
    if (found.empty() || found.front() != element) expression = page.locate(element);
    if (expression.empty()) continue;
    return NextLink{address, expression + "/@href"};
  }
  return std::nullopt;
}

}  // namespace bookspider
