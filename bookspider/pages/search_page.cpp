#include <optional>

#include "bookspider/error.h"
#include "bookspider/pages/html_callbacks.h"
#include "bookspider/pages/search_page.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

// What the callbacks keep of a search result page, each list in page order,
// as the tree's queries would find them:
//   links    //td[@class="even"]/a/@href
//   names    //td[@class="even"]/a/text()
//   latest   //td[@class="odd"]/a/text()
//   authors  //td[@class="even"]/text()
//   updates  //tr/td[4]/text()
class HitCollector {
 public:
  bool root_seen = false;
  std::vector<std::string> links, names, latest, authors, updates;

  void element_start(std::string_view element, const xmlChar** attributes) {
    root_seen = true;
    Open* parent = open_.empty() ? nullptr : &open_.back();
    Open open;
    if (element == "td") {
      const auto type = attribute(attributes, "class");
      open.even = type == "even";
      open.odd = type == "odd";
      open.fourth_cell = parent && parent->row && ++parent->cells == 4;
    } else if (element == "a" && parent && (parent->even || parent->odd)) {
      open.link_in_even = parent->even;
      open.link_in_odd = parent->odd;
      if (const auto href = attribute(attributes, "href"); href && open.link_in_even) {
        links.emplace_back(*href);
      }
    } else if (element == "tr") {
      open.row = true;
    }
    open_.push_back(open);
  }
  void element_end() {
    if (!open_.empty()) open_.pop_back();
  }
  void text(TextNode kind, std::string_view piece) {
    if (open_.empty()) return;  // the tree builder has no node to put it in
    const Open& parent = open_.back();
    const bool new_node = node_ != kind;
    node_ = kind;
    const std::pair<bool, std::vector<std::string>*> targets[] = {
        {parent.link_in_even, &names},
        {parent.link_in_odd, &latest},
        {parent.even, &authors},
        {parent.fourth_cell, &updates}};
    for (const auto& [wanted, list] : targets) {
      if (!wanted) continue;
      if (new_node) list->emplace_back();
      list->back() += piece;
    }
  }
  void node_end() { node_.reset(); }

 private:
  struct Open {
    bool even = false, odd = false;  // a td of that class
    bool fourth_cell = false;        // the fourth td in a tr
    bool link_in_even = false, link_in_odd = false;  // an `a` directly in such a td
    bool row = false;                // a tr, counting its td children
    int cells = 0;
  };

  std::vector<Open> open_;
  std::optional<TextNode> node_;  // the kind of the open text node, if one is open
};

// The entries of `list` paired with the links by position; a shorter list is an error.
void require_entries(const std::vector<std::string>& list, std::size_t links, const char* what,
                     const std::string& source) {
  if (list.size() < links) {
    throw Error(source + ": the page has " + std::to_string(links) + " links but only " +
                std::to_string(list.size()) + " " + what);
  }
}

}  // namespace

std::vector<BookRecord> search_hits(std::string_view body, const std::string& source) {
  check_utf8(body, source);
  const htmlSAXHandler handler = callbacks_of<HitCollector>();
  HitCollector hits;
  read_html_page(body, source, handler, &hits, [&] { return hits.root_seen; });
  const std::size_t count = hits.links.size();
  require_entries(hits.names, count, "book names", source);
  require_entries(hits.latest, count, "latest chapters", source);
  require_entries(hits.authors, count, "authors", source);
  require_entries(hits.updates, count, "update times", source);

  std::vector<BookRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back({std::move(hits.names[i]), std::move(hits.latest[i]),
                       std::move(hits.authors[i]), std::move(hits.updates[i]),
                       std::move(hits.links[i])});
  }
  return records;
}

}  // namespace bookspider
