#include "bookspider/chapter_page_parser.h"

#include <vector>

#include "bookspider/error.h"
#include "bookspider/html_callbacks.h"
#include "bookspider/text.h"

namespace bookspider {
namespace {

std::string_view view(const xmlChar* text) { return xml_view(text); }

// What the callbacks keep. libxml2's tree builder joins text that follows
// text in the same element into one node, and so does CDATA that follows
// CDATA; anything else (an element, a comment) starts a new node. A node is
// whole when the next event comes, and is then taken or dropped.
class Extractor {
 public:
  // The page's text is at most as long as the page: room for that much is
  // asked for at once, and only what is written into it is ever touched, so
  // the text never passes through the copies of a growing string.
  explicit Extractor(std::size_t page_size) { paragraphs_.reserve(page_size); }

  bool root_seen() const { return root_seen_; }
  bool title_found() const { return title_found_; }

  std::string text() && {
    end_node();
    title_ += '\n';
    return std::move(paragraphs_.insert(0, title_));
  }

  static void start(void* user, const xmlChar* name, const xmlChar** attributes) {
    auto& self = *static_cast<Extractor*>(user);
    self.end_node();
    self.root_seen_ = true;
    const std::string_view element = element_name(view(name));
    // The tree keeps an attribute's first value; the parser passes only that one.
    bool content = false;
    if (element == "div" && attributes) {
      for (const xmlChar** pair = attributes; pair[0]; pair += 2) {
        if (view(pair[0]) == "id") {
          content = view(pair[1]) == "content";
          break;
        }
      }
    }
    self.open_.push({element == "h1", content});
  }
  static void end(void* user, const xmlChar*) {
    auto& self = *static_cast<Extractor*>(user);
    self.end_node();
    if (!self.open_.empty()) self.open_.pop();
  }
  static void characters(void* user, const xmlChar* text, int length) {
    static_cast<Extractor*>(user)->add(Node::text, text, length);
  }
  static void cdata(void* user, const xmlChar* text, int length) {
    static_cast<Extractor*>(user)->add(Node::cdata, text, length);
  }
  static void other_node(void* user, const xmlChar*) {  // comments
    static_cast<Extractor*>(user)->end_node();
  }
  static void instruction(void* user, const xmlChar*, const xmlChar*) {
    static_cast<Extractor*>(user)->end_node();
  }

 private:
  enum class Node { none, text, cdata };
  enum class Into { nothing, title, paragraph };
  struct Open {
    bool h1;
    bool content;
    bool operator==(const Open&) const = default;
  };
  // The open elements, innermost last, each run of alike ones held once:
  // pages that never close their tags nest hundreds of thousands deep.
  class OpenElements {
   public:
    bool empty() const { return runs_.empty(); }
    const Open& back() const { return runs_.back().first; }
    void push(Open element) {
      if (!runs_.empty() && runs_.back().first == element) {
        ++runs_.back().second;
      } else {
        runs_.push_back({element, 1});
      }
    }
    void pop() {
      if (--runs_.back().second == 0) runs_.pop_back();
    }

   private:
    std::vector<std::pair<Open, std::size_t>> runs_;
  };

  void add(Node kind, const xmlChar* bytes, int length) {
    if (open_.empty()) return;  // the tree builder has no node to put it in
    if (node_ != kind) {
      end_node();
      node_ = kind;
      if (open_.back().h1 && !title_found_) {
        title_found_ = true;
        into_ = Into::title;
      } else if (open_.back().content) {
        into_ = Into::paragraph;
        paragraphs_ += '\n';
        paragraph_start_ = paragraphs_.size();
      }
    }
    const std::string_view piece(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(length));
    if (into_ == Into::title) title_ += piece;
    if (into_ == Into::paragraph) paragraphs_ += piece;
  }

  void end_node() {
    if (into_ == Into::paragraph) {
      // Trimmed where it stands; an empty one goes with its LF.
      const std::string_view paragraph =
          std::string_view(paragraphs_).substr(paragraph_start_);
      const std::string_view kept = trim_paragraph(paragraph);
      if (kept.empty()) {
        paragraphs_.resize(paragraph_start_ - 1);
      } else {
        paragraphs_.erase(paragraph_start_, static_cast<std::size_t>(kept.data() - paragraph.data()));
        paragraphs_.resize(paragraph_start_ + kept.size());
      }
    }
    into_ = Into::nothing;
    node_ = Node::none;
  }

  OpenElements open_;
  bool root_seen_ = false;
  bool title_found_ = false;
  Node node_ = Node::none;  // the kind of the open text node, if one is open
  Into into_ = Into::nothing;
  std::string title_;
  std::string paragraphs_;  // each kept paragraph after an LF, then the one being read
  std::size_t paragraph_start_ = 0;  // where the one being read begins
};

}  // namespace

std::string chapter_page_text(std::string_view text, std::string_view url) {
  htmlSAXHandler handler{};
  handler.startElement = &Extractor::start;
  handler.endElement = &Extractor::end;
  handler.characters = &Extractor::characters;
  handler.cdataBlock = &Extractor::cdata;
  handler.comment = &Extractor::other_node;
  handler.processingInstruction = &Extractor::instruction;
  Extractor extractor(text.size());
  read_html_page(text, url, handler, &extractor, [&] { return extractor.root_seen(); });
  if (!extractor.title_found()) {
    throw Error(std::string(url) + ": the chapter page has no title (h1)");
  }
  return std::move(extractor).text();
}

}  // namespace bookspider
