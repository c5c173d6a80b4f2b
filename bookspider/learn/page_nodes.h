#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/pages/html_callbacks.h"

namespace bookspider {

// Bounds on what the learner reads of one page: pages come from strangers.
inline constexpr std::size_t max_learning_page_bytes = std::size_t{4} << 20;
inline constexpr std::size_t max_learning_nodes = 200000;
// An element deeper than this is not located: no reader writes such a path.
inline constexpr std::size_t max_located_depth = 64;

// A page the learner looks into: decoded as a channel without a charset of
// its own decodes it (the answer's header, the page's meta, else UTF-8),
// parsed into libxml2's tree, and walked node by node.
class PageNodes {
 public:
  // Throws Error for a page too large, bytes invalid in its charset, or
  // no HTML content.
  PageNodes(std::string_view body, std::string_view content_type, std::string address);

  const std::string& address() const { return address_; }
  const std::string& charset() const { return charset_; }
  xmlNode* root() const { return xmlDocGetRootElement(doc_.get()); }
  // Every element in document order, at most max_learning_nodes.
  const std::vector<xmlNode*>& elements() const { return elements_; }

  // The nodes `expression` selects (empty for one that does not compile,
  // fails, or gives no node set).
  std::vector<xmlNode*> select(const std::string& expression) const;
  // An XPath expression that selects `element` and nothing else on this
  // page: by its id, its class, a path from an ancestor with an id, or
  // from the root; as a reader would write it. Empty for an element deeper
  // than max_located_depth.
  std::string locate(xmlNode* element) const;

 private:
  std::string address_;
  std::string charset_;
  std::unique_ptr<xmlDoc, XmlDocDeleter> doc_;
  std::vector<xmlNode*> elements_;
};

// The element's lowercase tag name ("" for a node that is no element).
std::string_view tag_of(const xmlNode* node);
// The value of attribute `name`, or nothing.
std::string attribute_of(const xmlNode* node, const char* name);
bool has_attribute(const xmlNode* node, const char* name);
// All the text under `node`, with the text of script and style left out,
// at most `limit` bytes.
std::string text_under(const xmlNode* node, std::size_t limit = 4096);
// `text` with runs of paragraph space as one ASCII space, the ends trimmed.
std::string squeezed(std::string_view text);
// Whether `node` is `ancestor` or lies under it, at most `levels` below it.
bool lies_under(const xmlNode* node, const xmlNode* ancestor,
                std::size_t levels = max_learning_nodes);

}  // namespace bookspider
