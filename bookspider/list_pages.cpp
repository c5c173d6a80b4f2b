#include "bookspider/list_pages.h"

#include "bookspider/error.h"
#include "bookspider/html_callbacks.h"
#include "bookspider/utf8.h"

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

  static void start(void* user, const xmlChar* name, const xmlChar** attributes) {
    auto& self = *static_cast<LinkCollector*>(user);
    self.node_ = Node::none;
    self.root_seen = true;
    const std::string_view element = element_name(xml_view(name));
    const bool link = element == "a" && !self.open_.empty() && self.open_.back() == Open::dd;
    if (link && attributes) {
      for (const xmlChar** pair = attributes; pair[0]; pair += 2) {
        if (xml_view(pair[0]) == "href") {
          self.entry(self.hrefs++).chapter_url = self.base_url_ + std::string(xml_view(pair[1]));
          break;
        }
      }
    }
    self.open_.push_back(link ? Open::link : element == "dd" ? Open::dd : Open::other);
  }
  static void end(void* user, const xmlChar*) {
    auto& self = *static_cast<LinkCollector*>(user);
    self.node_ = Node::none;
    if (!self.open_.empty()) self.open_.pop_back();
  }
  static void characters(void* user, const xmlChar* text, int length) {
    static_cast<LinkCollector*>(user)->add(Node::text, xml_view(text, length));
  }
  static void cdata(void* user, const xmlChar* text, int length) {
    static_cast<LinkCollector*>(user)->add(Node::cdata, xml_view(text, length));
  }
  static void comment(void* user, const xmlChar*) {
    static_cast<LinkCollector*>(user)->node_ = Node::none;
  }
  static void instruction(void* user, const xmlChar*, const xmlChar*) {
    static_cast<LinkCollector*>(user)->node_ = Node::none;
  }

 private:
  enum class Open { dd, link, other };  // a link: an `a` directly in a `dd`
  enum class Node { none, text, cdata };

  void add(Node kind, std::string_view piece) {
    if (open_.empty()) return;  // the tree builder has no node to put it in
    if (open_.back() != Open::link) {
      node_ = kind;
      return;
    }
    if (node_ != kind) ++names;
    node_ = kind;
    entry(names - 1).chapter_name += piece;
  }

  ChapterLink& entry(std::size_t index) {
    if (index == entries.size()) entries.emplace_back();
    return entries[index];
  }

  const std::string& base_url_;
  std::vector<Open> open_;
  Node node_ = Node::none;  // the kind of the open text node, if one is open
};

}  // namespace

std::vector<ChapterLink> chapter_links(std::string_view body, const std::string& base_url,
                                       const std::string& source) {
  check_utf8(body, source);
  htmlSAXHandler handler{};
  handler.startElement = &LinkCollector::start;
  handler.endElement = &LinkCollector::end;
  handler.characters = &LinkCollector::characters;
  handler.cdataBlock = &LinkCollector::cdata;
  handler.comment = &LinkCollector::comment;
  handler.processingInstruction = &LinkCollector::instruction;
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
