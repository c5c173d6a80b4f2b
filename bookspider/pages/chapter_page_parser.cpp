#include "bookspider/pages/chapter_page_parser.h"

#include <optional>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/pages/html_callbacks.h"
#include "bookspider/pages/text.h"

namespace bookspider {
namespace {

// What the callbacks keep of a chapter page: the first text node of any h1
// and the text nodes directly in a content div, each taken or dropped once
// it is whole.
class Extractor {
 public:
  // The page's text is at most as long as the page: room for that much is
  // asked for at once, and only what is written into it is ever touched, so
  // the text never passes through the copies of a growing string.
  explicit Extractor(std::size_t page_size) { paragraphs_.reserve(page_size); }

  bool root_seen() const { return root_seen_; }
  bool title_found() const { return title_found_; }
  bool paragraphs_kept() const { return paragraphs_kept_; }

  std::string take_text() && {
    node_end();
    title_ += '\n';
    return std::move(paragraphs_.insert(0, title_));
  }

  void element_start(std::string_view element, const xmlChar** attributes) {
    root_seen_ = true;
    open_.push({element == "h1", element == "div" && attribute(attributes, "id") == "content"});
  }
  void element_end() {
    if (!open_.empty()) open_.pop();
  }
  void text(TextNode kind, std::string_view piece) {
    if (open_.empty()) return;  // the tree builder has no node to put it in
    if (node_ != kind) {
      node_end();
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
    if (into_ == Into::title) title_ += piece;
    if (into_ == Into::paragraph) paragraphs_ += piece;
  }
  // The text node is whole: taken (trimmed where it stands) or dropped.
  void node_end() {
    if (into_ == Into::paragraph) {
      const std::string_view paragraph =
          std::string_view(paragraphs_).substr(paragraph_start_);
      const std::string_view kept = trim_paragraph(paragraph);
      if (kept.empty()) {
        paragraphs_.resize(paragraph_start_ - 1);  // with its LF
      } else {
        paragraphs_kept_ = true;
        paragraphs_.erase(paragraph_start_, static_cast<std::size_t>(kept.data() - paragraph.data()));
        paragraphs_.resize(paragraph_start_ + kept.size());
      }
    }
    into_ = Into::nothing;
    node_.reset();
  }

 private:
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

  OpenElements open_;
  bool root_seen_ = false;
  bool title_found_ = false;
  bool paragraphs_kept_ = false;
  std::optional<TextNode> node_;  // the kind of the open text node, if one is open
  Into into_ = Into::nothing;
  std::string title_;
  std::string paragraphs_;  // each kept paragraph after an LF, then the one being read
  std::size_t paragraph_start_ = 0;  // where the one being read begins
};

}  // namespace

std::string chapter_page_text(std::string_view text, std::string_view url,
                              bool* has_paragraphs) {
  const htmlSAXHandler handler = callbacks_of<Extractor>();
  Extractor extractor(text.size());
  read_html_page(text, url, handler, &extractor, [&] { return extractor.root_seen(); });
  if (!extractor.title_found()) {
    throw Error(std::string(url) + ": the chapter page has no title (h1)");
  }
  std::string page_text = std::move(extractor).take_text();
  if (has_paragraphs) *has_paragraphs = extractor.paragraphs_kept();
  return page_text;
}

}  // namespace bookspider
