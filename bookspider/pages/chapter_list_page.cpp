#include "bookspider/pages/chapter_list_page.h"

#include <optional>

#include "bookspider/error.h"
#include "bookspider/pages/html_callbacks.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

// What the callbacks keep of a list page: the href of each `a` directly in a
// `dd`, and each text node directly in such an `a` (the tree joins text that
// follows text, and CDATA that follows CDATA, into one node), in page order.
// The n-th href and the n-th text make the n-th entry, put together as they
// come so that a long list is held once.
class LinkCollector {
 public:
  explicit LinkCollector(const std::string& base_url) : base_url_(base_url) {}

  bool root_seen = false;
  std::vector<ChapterLink> entries;
  std::size_t hrefs = 0;
  std::size_t names = 0;

  void element_start(std::string_view element, const xmlChar** attributes) {
    root_seen = true;
    const bool link = element == "a" && !open_.empty() && open_.back() == Open::dd;
    if (link) {
      if (const auto href = attribute(attributes, "href")) {
        entry(hrefs++).chapter_url = base_url_ + std::string(*href);
      }
    }
    open_.push_back(link ? Open::link : element == "dd" ? Open::dd : Open::other);
  }
  void element_end() {
    if (!open_.empty()) open_.pop_back();
  }
  void text(TextNode kind, std::string_view piece) {
    if (open_.empty()) return;  // the tree builder has no node to put it in
    const bool new_node = node_ != kind;
    node_ = kind;
    if (open_.back() != Open::link) return;
    if (new_node) ++names;
    entry(names - 1).chapter_name += piece;
  }
  void node_end() { node_.reset(); }

 private:
  enum class Open { dd, link, other };  // a link: an `a` directly in a `dd`

  ChapterLink& entry(std::size_t index) {
    if (index == entries.size()) entries.emplace_back();
    return entries[index];
  }

  const std::string& base_url_;
  std::vector<Open> open_;
  std::optional<TextNode> node_;  // the kind of the open text node, if one is open
};

}  // namespace

std::vector<ChapterLink> chapter_links(std::string_view body, const std::string& base_url,
                                       const std::string& source) {
  check_utf8(body, source);
  const htmlSAXHandler handler = callbacks_of<LinkCollector>();
  LinkCollector links(base_url);
  read_html_page(body, source, handler, &links, [&] { return links.root_seen; });
  if (links.names < links.hrefs) {
    throw Error(source + ": the page has " + std::to_string(links.hrefs) + " links but only " +
                std::to_string(links.names) + " chapter names");
  }
  links.entries.resize(links.hrefs);  // names past the last link pair with nothing
  return std::move(links.entries);
}

}  // namespace bookspider
