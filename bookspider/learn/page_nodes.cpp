/*
 * Turns a page's bytes into UTF-8 and a libxml2 tree, then lets callers walk, select and name its
 * elements. The constructor fills the address, charset, tree and element list in that order, and
 * the const methods only read them. Node pointers handed out belong to the tree and end with the
 * PageNodes object. locate tries candidate expressions through select and builds paths from
 * step_of, while text_under and the constructor walk the tree with next_in_order.
 */
#include "bookspider/learn/page_nodes.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <climits>

#include "bookspider/error.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/charset_codec.h"
#include "bookspider/pages/html_tree.h"
#include "bookspider/pages/text.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

struct ParserContextDeleter {
  void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};
struct XPathContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
// Frees the node set but not the tree nodes it points at, which stay with the document; select
// relies on this when it returns them.
struct XPathObjectDeleter {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// The node after `node` in document order, not going below `within`;
// without recursion, as pages can nest thousands deep.
const xmlNode* next_in_order(const xmlNode* node, const xmlNode* within, bool descend) {
  if (descend && node->children) return node->children;
  // Climbs until a node has a next sibling, and ends at `within` so that its own siblings are
  // never reached.
  while (node && node != within) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

bool plain_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// The element as one step of a path below its parent: its tag, with its
// place among the siblings of that tag when it has any.
std::string step_of(const xmlNode* element) {
  const std::string_view tag = tag_of(element);
  const bool plain = plain_name(tag);
  int place = 0, alike = 0;
  for (const xmlNode* sibling = element->parent ? element->parent->children : element; sibling;
       sibling = sibling->next) {
    // A tag that cannot be written as a step becomes "*", which counts every element, so siblings
    // of other tags count too. The second of three li gives "li[2]", an only one plain "li".
    if (sibling->type != XML_ELEMENT_NODE || (plain && tag_of(sibling) != tag)) continue;
    ++alike;
    if (sibling == element) place = alike;
  }
  std::string step = plain ? std::string(tag) : "*";
  if (alike > 1) step += "[" + std::to_string(place) + "]";
  return step;
}

// An attribute value as an XPath literal in double quotes; empty when it
// cannot be one that a channel file carries whole.
std::string literal(std::string_view value) {
  // XPath 1.0 has no escapes inside a literal, so a value with quotes is refused rather than
  // altered.
  if (value.empty() || value.size() > 200 ||
      value.find_first_of("\"'\n\r\t\\") != std::string_view::npos) {
    return {};
  }
  return "\"" + std::string(value) + "\"";
}

}  // namespace

std::string_view tag_of(const xmlNode* node) {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
  return xml_view(node->name);
}

// A missing attribute and an empty one both give ""; has_attribute tells them apart.
std::string attribute_of(const xmlNode* node, const char* name) {
  if (!node || node->type != XML_ELEMENT_NODE) return {};
  // xmlGetNoNsProp returns a copy that the caller must free.
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool has_attribute(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE &&
         xmlHasNsProp(node, reinterpret_cast<const xmlChar*>(name), nullptr) != nullptr;
}

std::string text_under(const xmlNode* node, std::size_t limit) {
  std::string text;
  if (!node) return text;
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    text = xml_view(node->content);
    if (text.size() > limit) text.resize(limit);
    return text;
  }
  for (const xmlNode* at = node->children; at && text.size() < limit;) {
    const std::string_view tag = tag_of(at);
    const bool skipped = tag == "script" || tag == "style";
    if (at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) {
      text += xml_view(at->content);
    }
    // A skipped element is still stepped over, just not entered, so text after a script is read.
    at = next_in_order(at, node, !skipped);
  }
  // A cut after two of a character's three bytes drops one continuation byte and then the lead
  // byte. A character that ends exactly at the limit goes too, so the result may be a few bytes
  // short of `limit`.
  if (text.size() > limit) {
    text.resize(limit);
    // Not ending inside a character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  }
  return text;
}

std::string squeezed(std::string_view text) {
  std::string out;
  bool space = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto point = decode_utf8_at(text, at);
    // A byte that does not decode is copied alone, so the loop moves on through broken text.
    const std::size_t length = point ? point->length : 1;
    if (point && is_paragraph_space(point->value)) {
      // A space is held back until something follows it, and none is held while `out` is empty,
      // which trims both ends.
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

// Level 0 is the node itself, so with `levels` 1 the node and its parent are tested.
bool lies_under(const xmlNode* node, const xmlNode* ancestor, std::size_t levels) {
  for (std::size_t level = 0; node && level <= levels; node = node->parent, ++level) {
    if (node == ancestor) return true;
  }
  return false;
}

PageNodes::PageNodes(std::string_view body, std::string_view content_type, std::string address)
    : address_(std::move(address)) {
  if (body.size() > max_learning_page_bytes) {
    throw Error(address_ + ": " + std::to_string(body.size()) +
                " bytes is more than a page of a novel site holds");
  }
  charset_ = page_charset("", content_type, body);
  // Declared out here because `text` may view it until the parse is done.
  std::string decoded;
  std::string_view text = body;
  if (canonical_charset(charset_) == "UTF-8") {
    check_utf8(body, address_);
  } else {
    decoded = decode_to_utf8(body, charset_, address_);
    text = decoded;
  }
  const std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
  if (!context) throw Error("htmlNewParserCtxt failed: out of memory");
  // Naming UTF-8 overrides a charset the page's own meta declares, which no longer holds after
  // decoding.
  doc_.reset(htmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                "UTF-8", html_parse_options));
  if (!doc_ || !xmlDocGetRootElement(doc_.get())) {
    throw Error(address_ + ": the page has no HTML content (no root element)");
  }
  throw_if_parse_stopped(*context, address_);
  const xmlNode* top = xmlDocGetRootElement(doc_.get());
  for (const xmlNode* at = top; at && elements_.size() < max_learning_nodes;
       at = next_in_order(at, top, true)) {
    if (at->type == XML_ELEMENT_NODE) elements_.push_back(const_cast<xmlNode*>(at));
  }
}

std::vector<xmlNode*> PageNodes::select(const std::string& expression) const {
  std::vector<xmlNode*> nodes;
  CompiledXPath compiled;
  try {
    compiled = compile_xpath(expression);
  } catch (const Error&) {
    return nodes;
  }
  if (!compiled) return nodes;
  const std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(
      xmlXPathNewContext(doc_.get()));
  if (!context) throw Error("xmlXPathNewContext failed: out of memory");
  context->error = [](void*, xmlError*) {};  // an expression that fails selects nothing
  const std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
      xmlXPathCompiledEval(compiled.get(), context.get()));
  if (!result || result->type != XPATH_NODESET || !result->nodesetval) return nodes;
  const xmlNodeSet& set = *result->nodesetval;
  nodes.assign(set.nodeTab, set.nodeTab + set.nodeNr);
  return nodes;
}

// Tries the element's own id or class, then the nearest ancestor that has one with the steps down
// from it, then a tag that comes once, then the whole path from the root. Thus the second li of a
// ul in a div with id list gives //div[@id="list"]/ul/li[2].
std::string PageNodes::locate(xmlNode* element) const {
  std::size_t depth = 0;
  for (const xmlNode* node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
    if (++depth > max_located_depth) return {};
  }
  const auto only = [&](const std::string& expression) {
    const std::vector<xmlNode*> found = select(expression);
    return found.size() == 1 && found.front() == element;
  };
  // By an attribute that names the element on this page alone.
  const auto named = [&](xmlNode* node) -> std::string {
    const std::string_view tag = tag_of(node);
    if (!plain_name(tag)) return {};
    for (const char* key : {"id", "class"}) {
      const std::string value = literal(attribute_of(node, key));
      if (value.empty()) continue;
      std::string expression = "//" + std::string(tag) + "[@" + key + "=" + value + "]";
      const std::vector<xmlNode*> found = select(expression);
      if (found.size() == 1 && found.front() == node) return expression;
    }
    return {};
  };
  if (std::string expression = named(element); !expression.empty()) return expression;

  std::string below = "/" + step_of(element);
  for (xmlNode* ancestor = element->parent; ancestor && ancestor->type == XML_ELEMENT_NODE;
       ancestor = ancestor->parent) {
    if (const std::string expression = named(ancestor); !expression.empty()) {
      if (only(expression + below)) return expression + below;
    }
    // Added after the ancestor was tried, as its own step is needed only from a higher one.
    below = "/" + step_of(ancestor) + below;
  }
  // The page's only element of its kind (its h1, say).
  if (plain_name(tag_of(element))) {
    std::string expression = "//" + std::string(tag_of(element));
    if (only(expression)) return expression;
  }
  // By now the steps reach up to the root element, so this is an absolute path.
  return below;
}

}  // namespace bookspider
