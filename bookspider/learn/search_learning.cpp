#include "bookspider/learn/search_learning.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "bookspider/channel/channel_pages.h"
#include "bookspider/error.h"
#include "bookspider/learn/page_nodes.h"
#include "bookspider/net/addresses.h"
#include "bookspider/net/form_encoding.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/charset_codec.h"
#include "bookspider/run/search_request.h"
#include "bookspider/store/earlier_chapters.h"

namespace bookspider {
namespace {

// Pages come from strangers: the forms and fields looked at on one page,
// and how far above the book's link its row may lie.
constexpr std::size_t max_forms_looked_at = 64;
constexpr std::size_t max_fields_in_form = 256;
constexpr std::size_t max_row_levels = 8;
// The elements looked at under one row or form, and the rows beside it.
constexpr std::size_t max_elements_under = 2000;
constexpr std::size_t max_rows_compared = 64;

// Field names sites give their search box.
constexpr std::array<std::string_view, 16> search_field_names = {
    "searchkey", "keyword", "keywords", "key", "q", "wd", "s", "kw",
    "word", "query", "search", "searchword", "skey", "k", "so", "articlename"};
// Words of a placeholder or action that speak of searching.
constexpr std::array<std::string_view, 6> search_words = {"搜索", "search", "书名", "作者", "关键", "搜"};

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool speaks_of_search(const std::string& text) {
  const std::string lowered = lowercase(text);
  return std::any_of(search_words.begin(), search_words.end(),
                     [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

// The charset as a channel file names it; empty for one it cannot name.
std::string channel_charset(std::string_view name) {
  const std::string canonical = canonical_charset(name);
  if (canonical == "GB18030") return "GBK";
  return canonical;
}

// An address as a page is told from another: the host lowercase without
// the scheme's own port, http and https alike, no fragment, and an index
// page or a closing "/" of the path left out ("/book/7/index.html" is
// "/book/7"). Empty when it is no address.
std::string normalised(const std::string& address) {
  const std::string whole = address.substr(0, address.find('#'));
  std::string origin = address_origin(whole);
  if (origin.empty()) return {};
  for (const std::string_view scheme_port : {"http://|:80", "https://|:443"}) {
    const std::string_view scheme = scheme_port.substr(0, scheme_port.find('|'));
    const std::string_view port = scheme_port.substr(scheme_port.find('|') + 1);
    if (origin.starts_with(scheme)) {
      origin.erase(0, scheme.size());
      if (origin.ends_with(port)) origin.erase(origin.size() - port.size());
      break;
    }
  }
  const std::string_view path_query = address_path(whole);
  std::string path(path_query.substr(0, path_query.find('?')));
  const std::string query(path_query.substr(std::min(path.size(), path_query.size())));
  for (const std::string_view index : {"index.html", "index.htm", "index.shtml", "index.php"}) {
    if (path.ends_with(index) && path[path.size() - index.size() - 1] == '/') {
      path.erase(path.size() - index.size());
      break;
    }
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return origin + path + query;
}

bool same_page(const std::string& a, const std::string& b) {
  const std::string left = normalised(a);
  return !left.empty() && left == normalised(b);
}

std::string without_query(const std::string& address) {
  return address.substr(0, address.find_first_of("?#"));
}

// An attribute value as a double-quoted XPath literal; empty when it cannot be one.
std::string literal(const std::string& value) {
  if (value.empty() || value.size() > 200 ||
      value.find_first_of("\"'\n\r\t\\") != std::string::npos) {
    return {};
  }
  return "\"" + value + "\"";
}

bool plain_tag(std::string_view tag) {
  return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// The element as a step below its parent, the same in every row of one
// shape: its class where it has one (not for cells, whose classes often
// alternate), else its place among the siblings of its tag when it has
// some. Empty for an element among more siblings than a row holds.
std::string step_of(const xmlNode* element) {
  const std::string tag(tag_of(element));
  if (tag != "td" && tag != "th") {
    if (const std::string value = literal(attribute_of(element, "class")); !value.empty()) {
      return tag + "[@class=" + value + "]";
    }
  }
  std::size_t place = 0, alike = 0, siblings = 0;
  for (const xmlNode* sibling = element->parent->children; sibling; sibling = sibling->next) {
    // No row of hits holds so many: no step is written for such a place.
    if (++siblings > max_elements_under) return {};
    if (tag_of(sibling) != tag) continue;
    ++alike;
    if (sibling == element) place = alike;
  }
  return alike > 1 ? tag + "[" + std::to_string(place) + "]" : tag;
}

// The path from `row` down to `element` below it ("td[1]/a"); empty when
// an element on the way has a tag no expression can name.
std::string path_below(const xmlNode* row, const xmlNode* element) {
  std::string path;
  for (const xmlNode* at = element; at && at != row; at = at->parent) {
    const std::string step = plain_tag(tag_of(at)) ? step_of(at) : std::string();
    if (step.empty()) return {};
    path = step + (path.empty() ? "" : "/" + path);
  }
  return path;
}

// The elements under `node` (not itself), in document order, at most
// `limit`: a row or a form of a page from a stranger may hold anything.
std::vector<xmlNode*> elements_under(const xmlNode* node, std::size_t limit = max_elements_under) {
  std::vector<xmlNode*> found;
  // Without recursion, as pages can nest thousands deep.
  for (xmlNode* at = node->children; at && found.size() < limit;) {
    if (at->type == XML_ELEMENT_NODE) found.push_back(at);
    if (at->type == XML_ELEMENT_NODE && at->children) {
      at = at->children;
      continue;
    }
    while (at && at != node && !at->next) at = at->parent;
    at = at && at != node ? at->next : nullptr;
  }
  return found;
}

struct FormField {
  std::string name, value;
  bool keyword = false;
};

struct FoundForm {
  SearchMethod method = SearchMethod::get;
  std::string action, charset;
  std::vector<FormField> fields;
  int score = 0;
};

// The option of a <select> a browser sends untouched: the one selected,
// else the first; nothing for a select without options.
const xmlNode* chosen_option(const xmlNode* select) {
  const xmlNode* first = nullptr;
  for (const xmlNode* option : elements_under(select, max_fields_in_form)) {
    if (tag_of(option) != "option") continue;
    if (has_attribute(option, "selected")) return option;
    if (!first) first = option;
  }
  return first;
}

// An option's value: its value attribute, else its text.
std::string option_value(const xmlNode* option) {
  return has_attribute(option, "value") ? attribute_of(option, "value")
                                        : squeezed(text_under(option, 400));
}

// The form on `page` that most looks like its search; nothing when it has
// none with a text field.
std::optional<FoundForm> search_form_on(const PageNodes& page) {
  std::optional<FoundForm> best;
  std::size_t forms = 0;
  for (xmlNode* form : page.elements()) {
    if (tag_of(form) != "form") continue;
    if (++forms > max_forms_looked_at) break;
    FoundForm found;
    const std::string method = lowercase(attribute_of(form, "method"));
    found.method = method == "post" ? SearchMethod::post : SearchMethod::get;
    try {
      const std::string action = attribute_of(form, "action");
      found.action = action.empty() ? page.address() : resolve_address(page.address(), action);
    } catch (const Error&) {
      continue;  // an action that is no web address (javascript:)
    }
    if (speaks_of_search(found.action)) found.score += 2;
    std::string accepted = attribute_of(form, "accept-charset");
    accepted = accepted.substr(0, accepted.find_first_of(" ,;"));
    found.charset = channel_charset(accepted);
    if (found.charset.empty()) found.charset = channel_charset(page.charset());
    bool login = false;
    int keyword_score = -1;
    std::size_t fields = 0;
    for (xmlNode* input : elements_under(form)) {
      const std::string_view tag = tag_of(input);
      if ((tag != "input" && tag != "select") || ++fields > max_fields_in_form) continue;
      const std::string type = lowercase(attribute_of(input, "type"));
      const std::string name = attribute_of(input, "name");
      if (type == "password") login = true;
      if (name.empty()) continue;
      if (tag == "select") {
        // What a browser sends untouched: the option selected, else the first.
        if (const xmlNode* option = chosen_option(input)) {
          found.fields.push_back({name, option_value(option), false});
        }
      } else if (type == "hidden" ||
                 ((type == "radio" || type == "checkbox") && has_attribute(input, "checked"))) {
        found.fields.push_back({name, has_attribute(input, "value") || type == "hidden"
                                          ? attribute_of(input, "value")
                                          : std::string("on"),
                                false});
      } else if (type.empty() || type == "text" || type == "search") {
        const std::string lowered = lowercase(name);
        const int score =
            (std::find(search_field_names.begin(), search_field_names.end(), lowered) !=
                     search_field_names.end()
                 ? 4
                 : 0) +
            (speaks_of_search(attribute_of(input, "placeholder")) ? 2 : 0);
        // The form's other text fields are left empty, as a reader leaves them.
        if (score > keyword_score) {
          for (FormField& field : found.fields) field.keyword = false;
          keyword_score = score;
          found.fields.push_back({name, "", true});
        } else {
          found.fields.push_back({name, "", false});
        }
      }
    }
    if (login || keyword_score < 0) continue;
    found.score += keyword_score;
    if (!best || found.score > best->score) best = std::move(found);
  }
  return best;
}

// The [search] that asks `form` as a browser would: a GET form's fields
// replace its action's query; a POST form's are its body.
SearchDescription describe(const FoundForm& form, const std::string& root) {
  SearchDescription search;
  search.method = form.method;
  search.charset = form.charset;
  std::string fields;
  for (const FormField& field : form.fields) {
    if (!fields.empty()) fields += '&';
    fields += field.keyword ? encode_form_field(field.name, "") + "{keyword}"
                            : encode_form_field(field.name, encode_from_utf8(field.value, form.charset));
  }
  std::string action = form.action.substr(0, form.action.find('#'));
  if (form.method == SearchMethod::get) action = without_query(action);
  // Written against the root, so that the channel's mirrors search too.
  if (action.starts_with(root)) action = "/" + action.substr(root.size());
  if (form.method == SearchMethod::get) {
    search.address = action + "?" + fields;
  } else {
    search.address = action;
    const bool keyword_alone = form.fields.size() == 1;
    if (keyword_alone) {
      search.field = form.fields.front().name;
    } else {
      search.body = fields;
    }
  }
  return search;
}

// The deepest element under `row` whose text is the author's, alone or
// after a label ("作者：沈白"); with the pattern that takes the label out.
struct AuthorCell {
  xmlNode* element = nullptr;
  std::string drop;
};
AuthorCell author_cell(const xmlNode* row, const std::string& author) {
  AuthorCell best;
  std::size_t best_depth = 0;
  if (author.empty()) return best;
  for (xmlNode* element : elements_under(row)) {
    const std::string text = squeezed(text_under(element, 400));
    std::string drop;
    if (text != author) {
      // A label before the name: a few characters ending in a colon.
      if (text.size() <= author.size() || !text.ends_with(author)) continue;
      const std::string label = squeezed(text.substr(0, text.size() - author.size()));
      if (label.size() > 18 || !(label.ends_with(":") || label.ends_with("："))) continue;
      drop = R"(^[^:：]{0,6}[:：]\s*)";
    }
    std::size_t depth = 0;
    for (const xmlNode* at = element; at && at != row; at = at->parent) ++depth;
    if (depth >= best_depth) {
      best = {element, drop};
      best_depth = depth;
    }
  }
  return best;
}

// Whether `row` holds a link (an a with an href) at `path` below it.
bool has_link_at(const xmlNode* row, const std::string& path) {
  for (const xmlNode* element : elements_under(row)) {
    if (tag_of(element) == "a" && has_attribute(element, "href") && path_below(row, element) == path) {
      return true;
    }
  }
  return false;
}

// The row of the hit list the book's link lies in: the nearest ancestor
// that repeats among its siblings (the same tag and class, a link in the
// same place), the one holding the author's cell when the author is known;
// for a list of one hit, the nearest table row or list item.
xmlNode* row_of(xmlNode* link, const std::string& author) {
  static constexpr std::array<std::string_view, 8> row_tags = {"tr", "li", "dl", "dd", "div",
                                                               "p", "article", "section"};
  xmlNode* repeated_first = nullptr;
  xmlNode* lone = nullptr;
  std::size_t level = 0;
  for (xmlNode* at = link->parent;
       at && at->type == XML_ELEMENT_NODE && at->parent && level < max_row_levels;
       at = at->parent, ++level) {
    const std::string_view tag = tag_of(at);
    if (std::find(row_tags.begin(), row_tags.end(), tag) == row_tags.end()) continue;
    const std::string below = path_below(at, link);
    if (below.empty()) continue;
    if (!lone && (tag == "tr" || tag == "li" || tag == "dl")) lone = at;
    const std::string shape = attribute_of(at, "class");
    bool repeated = false;
    std::size_t compared = 0;
    for (const xmlNode* sibling = at->parent->children;
         sibling && !repeated && compared < max_rows_compared; sibling = sibling->next) {
      ++compared;
      repeated = sibling != at && tag_of(sibling) == tag &&
                 attribute_of(sibling, "class") == shape && has_link_at(sibling, below);
    }
    if (!repeated) continue;
    if (!repeated_first) repeated_first = at;
    if (author.empty() || author_cell(at, author).element) return at;
  }
  return repeated_first ? repeated_first : lone;
}

}  // namespace

LearnedSearch learn_search(const LearnedBook& book, const std::string& book_url,
                           const std::string& title, const FormFetch& fetch) {
  LearnedSearch learned;
  const Channel& channel = book.channel;
  const std::string book_page = book.page.address.empty() ? book_url : book.page.address;
  const auto is_the_book = [&](const std::string& address) {
    return same_page(address, book_url) || same_page(address, book_page);
  };
  const auto read = [](const FetchedPage& page) {
    return PageNodes(page.body, page.content_type, page.address);
  };
  try {
    // The form: on the book's page, else on the home page.
    std::optional<FoundForm> form;
    if (!book.page.body.empty()) form = search_form_on(read(book.page));
    if (form) {
      learned.notes.push_back("the search form on the book's page, " + book_page);
    } else {
      FetchedPage home = fetch(channel.root, std::nullopt);
      if (home.address.empty()) home.address = channel.root;
      if (home.status != 200) {
        learned.undecided = "the book's page has no search form, and the home page " +
                            channel.root + " answered " + std::to_string(home.status);
        return learned;
      }
      form = search_form_on(read(home));
      if (!form) {
        learned.undecided = "neither the book's page nor the home page " + channel.root +
                            " has a search form (a <form> with a text field)";
        return learned;
      }
      learned.notes.push_back("the search form on the home page, " + home.address);
    }
    if (form->charset.empty()) {
      learned.undecided = "the site's pages are in a charset this program cannot write a search in";
      return learned;
    }
    learned.search = describe(*form, channel.root);

    // The search, asked as the channel asks it.
    Channel probe = channel;
    probe.search = learned.search;
    const SearchRequest request = search_request(probe, title);
    FetchedPage answer = fetch(request.address, request.form);
    if (answer.address.empty()) answer.address = request.address;
    if (answer.status != 200) {
      learned.undecided = "the search for " + title + " at " + request.address + " was answered " +
                          std::to_string(answer.status);
      return learned;
    }
    const bool sent_on = without_query(answer.address) != without_query(request.address);
    SearchDescription& search = probe.search;
    if (sent_on && is_the_book(answer.address)) {
      // Sent straight to the book: its page names it, and no list of hits
      // was seen to learn the columns from. This finds nothing on the
      // book's page, which the channel then reads as the one hit.
      learned.straight_to_book = true;
      search.links = "//a[false()]/@href";
      search.names = "//a[false()]";
      learned.notes.push_back("the search for " + title + " was answered with the book's page");
    } else {
      const PageNodes hits(answer.body, answer.content_type, answer.address);
      xmlNode* link = nullptr;
      for (xmlNode* element : hits.elements()) {
        if (tag_of(element) != "a" || !has_attribute(element, "href")) continue;
        try {
          if (!is_the_book(resolve_address(hits.address(), attribute_of(element, "href")))) continue;
        } catch (const Error&) {
          continue;
        }
        const std::string text = squeezed(text_under(element, 400));
        if (text.empty()) continue;
        // The link named as the book is, before one that is not (a "read" button).
        const bool named = text == book.book_name || text == title;
        if (!link || named) link = element;
        if (named) break;
      }
      if (!link) {
        learned.undecided = "the search for " + title + " did not list the book: no link to " +
                            book_url + " on " + answer.address;
        return learned;
      }
      xmlNode* row = row_of(link, book.author);
      const std::string below = row ? path_below(row, link) : std::string();
      const std::string container = row ? hits.locate(row->parent) : std::string();
      if (below.empty() || container.empty()) {
        learned.undecided = "the book's link on " + answer.address +
                            " lies in no row of hits (tr, li, dl, div) an expression can name";
        return learned;
      }
      std::string row_step(tag_of(row));
      if (const std::string shape = literal(attribute_of(row, "class")); !shape.empty()) {
        row_step += "[@class=" + shape + "]";
      }
      // Every row of that shape with the link in the same place.
      const std::string rows = container + "/" + row_step + "[" + below + "]";
      search.links = rows + "/" + below + "/@href";
      search.names = rows + "/" + below;
      const AuthorCell author = author_cell(row, book.author);
      if (author.element && author.element != link) {
        if (const std::string path = path_below(row, author.element); !path.empty()) {
          search.authors = rows + "/" + path;
          search.authors_drop = author.drop;
        }
      }
      // The latest chapter: a link of the row to another page of the book's folder.
      const std::string folder = without_query(book_url).substr(0, without_query(book_url).rfind('/') + 1);
      for (xmlNode* element : elements_under(row)) {
        if (element == link || tag_of(element) != "a" || !has_attribute(element, "href")) continue;
        try {
          const std::string address = resolve_address(hits.address(), attribute_of(element, "href"));
          if (is_the_book(address) || !address.starts_with(folder)) continue;
        } catch (const Error&) {
          continue;
        }
        if (const std::string path = path_below(row, element); !path.empty()) {
          search.latest_chapters = rows + "/" + path;
          break;
        }
      }
    }

    // What was learned must read the answer as learned: the book among the hits.
    const ChannelPages reading(probe);
    const std::vector<BookRecord> found =
        reading.search_answer(answer.body, answer.content_type, answer.address, request.address);
    const auto hit = std::find_if(found.begin(), found.end(),
                                  [&](const BookRecord& record) { return is_the_book(record.book_url); });
    if (hit == found.end() || hit->book_name.empty()) {
      learned.undecided = "the learned [search] expressions do not find the book again on " +
                          answer.address;
      return learned;
    }
    if (!learned.straight_to_book) {
      learned.notes.push_back("the hits: " + std::to_string(found.size()) + " rows like the book's on " +
                              answer.address);
    }
    learned.search = search;
  } catch (const Error& error) {
    learned.undecided = std::string("the search could not be learned: ") + error.what();
  }
  return learned;
}

}  // namespace bookspider
