/*
 * Learns where a page keeps a book's chapter list by gathering its links into groups that share a
 * container and a path of tags, scoring them and turning the winner into XPath expressions.
 * learn_list collects the links first, then marks blocks of newest chapters, since scoring, the
 * comparison of runs and the trimming of the list read that mark. Groups hold indices into the one
 * vector of links. Where two lists rival each other or no expression fits, it returns early with
 * `undecided` set. The expression must give back exactly the kept links before names, direction
 * and next page are filled in.
 */
#include "bookspider/learn/list_learning.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "bookspider/error.h"
#include "bookspider/learn/chapter_titles.h"
#include "bookspider/net/addresses.h"

namespace bookspider {
namespace {

// Bounds on what one list page can make the learner weigh.
constexpr std::size_t max_anchors = 20000;
constexpr std::size_t max_levels = 4;  // containers tried above a link
// The newest chapters shown before the list: at most this many.
constexpr std::size_t max_newest_block = 30;
// Runs inside the list compared with each other for two lists side by side.
constexpr std::size_t max_runs_compared = 40;

struct Anchor {
  xmlNode* node;
  std::string address;  // resolved; empty when the href makes none
  bool chapter_like;
  std::optional<long> number;
  bool newest = false;  // in a block of the newest chapters before the list
};

// The links reached from one container by one path of tags. A link at ul/li below a div is in the
// groups of the li, the ul and the div alike.
struct Group {
  xmlNode* container;
  std::string path;  // the tags between container and link, "ul/li"
  std::vector<std::size_t> anchors;
  double score = 0;
  std::size_t distinct = 0;
  std::unordered_set<std::string> addresses;
};

bool plain_tag(std::string_view tag) {
  return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// With 10 chapter addresses, 2 other links, 1 repeat and 3 newest links the score is 10 - 1 - 1 =
// 8. Fewer than 3 chapters, or chapters that make up less than half of the addresses outside the
// newest block, score 0, which later stages take as no list.
void score(Group& group, const std::vector<Anchor>& anchors) {
  std::unordered_set<std::string> chapters, listed;
  std::size_t others = 0, newest = 0, repeats = 0;
  for (const std::size_t i : group.anchors) {
    group.addresses.insert(anchors[i].address);
    if (anchors[i].newest) {
      ++newest;
      continue;
    }
    repeats += !listed.insert(anchors[i].address).second;
    if (anchors[i].chapter_like) {
      chapters.insert(anchors[i].address);
    } else {
      ++others;
    }
  }
  group.distinct = group.addresses.size();
  const bool enough = chapters.size() >= 3 && chapters.size() * 2 >= listed.size();
  group.score = enough ? static_cast<double>(chapters.size()) - 0.5 * static_cast<double>(others) -
                             0.25 * static_cast<double>(repeats + newest)
                       : 0;
}

// Measured against the smaller group, so a short run wholly inside a long one gives 1 however long
// the other is.
double overlap(const Group& a, const Group& b) {
  const Group& small = a.addresses.size() < b.addresses.size() ? a : b;
  const Group& large = &small == &a ? b : a;
  std::size_t shared = 0;
  for (const std::string& address : small.addresses) shared += large.addresses.count(address);
  return small.addresses.empty() ? 0 : static_cast<double>(shared) / small.addresses.size();
}

// The child of `container` on the way down to `node`.
xmlNode* child_toward(xmlNode* node, const xmlNode* container) {
  while (node && node->parent != container) node = node->parent;
  return node;
}

std::string description(const PageNodes& page, const Group& group) {
  return page.locate(group.container) + " (" + std::to_string(group.distinct) + " links)";
}

}  // namespace

bool is_next_page_text(std::string_view text) {
  const std::string squeezed_text = squeezed(text.substr(0, 60));
  return squeezed_text == "下一页" || squeezed_text == "下页" || squeezed_text == "下一頁" ||
         squeezed_text == "下一页>" || squeezed_text == "下一页 >" || squeezed_text == "下一页»";
}

ListFinding learn_list(const PageNodes& page) {
  ListFinding finding;
  std::vector<Anchor> anchors;
  for (xmlNode* element : page.elements()) {
    if (tag_of(element) != "a" || !has_attribute(element, "href")) continue;
    if (anchors.size() == max_anchors) break;
    Anchor anchor{element, {}, false, std::nullopt};
    // A href that does not resolve keeps its link with an empty address: it cannot count as a
    // chapter, but if it is among the links kept at the end the list is refused.
    try {
      anchor.address = resolve_address(page.address(), attribute_of(element, "href"));
    } catch (const Error&) {
    }
    anchor.number = chapter_number(text_under(element, 300));
    anchor.chapter_like = anchor.number && !anchor.address.empty();
    anchors.push_back(std::move(anchor));
  }

  // The newest chapters many sites show before the list: a short run whose
  // numbers go down one by one, with more chapter links after it. They are
  // no part of the list, wherever they stand; a list whose numbers all go
  // down has nothing after its run.
  std::vector<std::size_t> numbered;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (anchors[i].chapter_like) numbered.push_back(i);
  }
  // The numbers 120, 119, 118, 1, 2, 3 give a run of 3 with 3 links after it, which is marked. A
  // list going from 30 down to 1 is also short enough, but nothing follows it, so it stays
  // unmarked.
  for (std::size_t start = 0; start < numbered.size();) {
    std::size_t end = start + 1;
    while (end < numbered.size() &&
           *anchors[numbered[end]].number + 1 == *anchors[numbered[end - 1]].number) {
      ++end;
    }
    const std::size_t run = end - start;
    if (run >= 3 && run <= max_newest_block && numbered.size() - end >= 3) {
      for (std::size_t i = start; i < end; ++i) anchors[numbered[i]].newest = true;
    }
    start = end;
  }

  // Maps to an index and not a pointer, as `groups` may move its elements while it grows.
  std::map<std::pair<xmlNode*, std::string>, std::size_t> index;
  std::vector<Group> groups;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    std::string path;
    xmlNode* container = anchors[i].node->parent;
    for (std::size_t level = 0; level < max_levels && container &&
                                container->type == XML_ELEMENT_NODE;
         ++level) {
      const auto [at, added] = index.try_emplace({container, path}, groups.size());
      if (added) groups.push_back(Group{container, path, {}, 0, 0, {}});
      groups[at->second].anchors.push_back(i);
      const std::string_view tag = tag_of(container);
      // The link is already in this container's group. Containers further up would need this tag
      // in their path, so the climb ends here.
      if (!plain_tag(tag)) break;
      path = path.empty() ? std::string(tag) : std::string(tag) + "/" + path;
      container = container->parent;
    }
  }
  for (Group& group : groups) score(group, anchors);

  const Group* best = nullptr;
  for (const Group& group : groups) {
    if (group.score <= 0) continue;
    // On equal scores fewer links win, and on a full tie the earlier group stays. Groups are made
    // from the link outwards, so a ul beats the div around it when both hold the same links.
    if (!best || group.score > best->score ||
        (group.score == best->score && group.anchors.size() < best->anchors.size())) {
      best = &group;
    }
  }
  if (!best) {
    finding.undecided = page.address() +
                        ": no chapter list found (no run of links whose texts look like "
                        "chapter titles, such as 第1章)";
    return finding;
  }
  // A rival scores at least 80% of the best and shares less than half of the smaller group's
  // addresses: 85 against 100 with other links is one, while an outer container holding the same
  // links is not.
  for (const Group& group : groups) {
    if (&group == best || group.score < 0.8 * best->score) continue;
    if (overlap(group, *best) >= 0.5) continue;
    finding.undecided = page.address() + ": two chapter lists alike, " +
                        description(page, *best) + " and " + description(page, group) +
                        "; which one is the book's is not clear";
    return finding;
  }

  // Two lists alike inside the one found (two books' lists side by side):
  // runs under it that each weigh as much and number the same chapters.
  // Volumes number on, and are one list.
  std::vector<const Group*> inside;
  for (const Group& group : groups) {
    if (group.score <= 0 || group.container == best->container ||
        !lies_under(group.container, best->container, max_levels)) {
      continue;
    }
    inside.push_back(&group);
  }
  // The heaviest runs only: a page of strangers can hold thousands.
  std::sort(inside.begin(), inside.end(),
            [](const Group* a, const Group* b) { return a->score > b->score; });
  // At most 40 runs leave 780 pairs to compare. `numbers` runs parallel to `inside`, so sorting
  // and cutting must be done before it is filled.
  if (inside.size() > max_runs_compared) inside.resize(max_runs_compared);
  std::vector<std::set<long>> numbers(inside.size());
  for (std::size_t g = 0; g < inside.size(); ++g) {
    for (const std::size_t i : inside[g]->anchors) {
      if (anchors[i].chapter_like && !anchors[i].newest) numbers[g].insert(*anchors[i].number);
    }
  }
  for (std::size_t a = 0; a < inside.size(); ++a) {
    for (std::size_t b = a + 1; b < inside.size(); ++b) {
      const Group& one = *inside[a];
      const Group& other = *inside[b];
      if (lies_under(one.container, other.container, max_levels) ||
          lies_under(other.container, one.container, max_levels) ||
          overlap(one, other) > 0 || std::min(one.score, other.score) < 0.8 * std::max(one.score, other.score)) {
        continue;
      }
      const std::set<long>& first = numbers[a];
      const std::set<long>& second = numbers[b];
      std::size_t shared = 0;
      for (const long number : first) shared += second.count(number);
      // Runs numbered 1 to 50 and 1 to 60 share 50 numbers, and 100 >= 50 leaves the page
      // undecided; volumes 1 to 50 and 51 to 100 share none. Neither set is empty, as a score
      // above 0 needs chapters outside the newest block.
      if (shared * 2 >= std::min(first.size(), second.size())) {
        finding.undecided = page.address() + ": two chapter lists alike, " +
                            description(page, one) + " and " + description(page, other) +
                            "; which one is the book's is not clear";
        return finding;
      }
    }
  }

  // A block of the newest chapters at the head of the list: its addresses
  // come again further down.
  std::vector<std::size_t> kept = best->anchors;
  std::unordered_map<std::string, std::size_t> last_place;
  for (std::size_t i = 0; i < kept.size(); ++i) last_place[anchors[kept[i]].address] = i;
  std::size_t newest = 0;
  // With the addresses c9, c8, c1, ..., c8, c9 the places 0 and 1 come again later and c1 does
  // not, so `newest` becomes 2.
  while (newest < kept.size() && newest < max_newest_block &&
         (anchors[kept[newest]].newest || last_place[anchors[kept[newest]].address] > newest)) {
    ++newest;
  }
  // If the whole group passed as newest chapters nothing would be left, so all of it is kept;
  // `kept.front()` below relies on this.
  if (newest == kept.size()) newest = 0;
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(newest));

  const std::string container = page.locate(best->container);
  if (container.empty()) {
    finding.undecided = page.address() + ": the chapter list lies too deep in the page to be found again";
    return finding;
  }
  std::string base;
  if (newest == 0) {
    base = container + "/" + (best->path.empty() ? "" : best->path + "/") + "a[@href]";
  } else {
    xmlNode* first = child_toward(anchors[kept.front()].node, best->container);
    const std::string_view first_tag = tag_of(first);
    const std::string rest = best->path.find('/') == std::string::npos
                                 ? std::string()
                                 : best->path.substr(best->path.find('/'));
    // A heading between the two blocks ("正文"), as a dl's dt: the list is what follows it.
    int headings = 0, place = 0, all_headings = 0;
    bool heading_before = false;
    // Counted ahead over all children, since the next loop stops at the list's first child and
    // cannot tell whether more headings follow.
    for (xmlNode* sibling = best->container->children; sibling; sibling = sibling->next) {
      all_headings += tag_of(sibling) == "dt";
    }
    for (xmlNode* sibling = best->container->children; sibling; sibling = sibling->next) {
      if (sibling->type != XML_ELEMENT_NODE) continue;
      if (sibling == first) break;
      if (tag_of(sibling) == "dt") {
        ++headings;
        heading_before = true;
      } else if (tag_of(sibling) == first_tag) {
        ++place;
        // An item of the same tag after a heading cancels it: an expression starting from that
        // heading would take the item in as well.
        heading_before = false;
      }
    }
    if (best->path.empty()) {
      // The [@href] filter comes first, so position() counts just the links with an href, as
      // `newest` does.
      base = container + "/a[@href][position()>" + std::to_string(newest) + "]";
    } else if (tag_of(best->container) == "dl" && heading_before) {
      // The last heading, as the list's further pages have no newest block.
      const std::string heading =
          headings == all_headings ? "last()" : std::to_string(headings);
      base = container + "/dt[" + heading + "]/following-sibling::" +
             std::string(first_tag) + rest + "/a[@href]";
    } else {
      base = container + "/" + std::string(first_tag) + "[position()>" + std::to_string(place) +
             "]" + rest + "/a[@href]";
    }
  }
  std::vector<xmlNode*> wanted;
  for (const std::size_t i : kept) {
    // The channel's reading of the list would stop at it.
    if (anchors[i].address.empty()) {
      finding.undecided = page.address() + ": the chapter list " + container +
                          " holds a link that leads to no page (href=\"" +
                          attribute_of(anchors[i].node, "href").substr(0, 80) + "\")";
      return finding;
    }
    wanted.push_back(anchors[i].node);
  }
  // Order counts as well as membership. A newest block that shares a child of the container with
  // the list, say, would be selected along with it and end here.
  if (page.select(base) != wanted) {
    finding.undecided = page.address() + ": the chapter list " + container +
                        " cannot be told from the links around it by an expression";
    return finding;
  }
  const bool plain_names = std::all_of(wanted.begin(), wanted.end(), [](const xmlNode* a) {
    return a->children && !a->children->next && a->children->type == XML_TEXT_NODE;
  });
  finding.list.links = base + "/@href";
  // Where a link holds anything but one text node, text() could give none or several nodes for it
  // and names would no longer pair with links, so the element itself is taken.
  finding.list.names = plain_names ? base + "/text()" : base;

  int rises = 0, falls = 0;
  std::optional<long> previous;
  for (const std::size_t i : kept) {
    if (!anchors[i].number) continue;
    if (previous && *anchors[i].number > *previous) ++rises;
    if (previous && *anchors[i].number < *previous) ++falls;
    previous = anchors[i].number;
  }
  // Nine falls and one rise read as newest first; two falls and one rise do not, as 2 > 2 fails.
  // Links without a number were passed over.
  finding.list.newest_first = falls >= 2 && falls > 2 * rises;

  std::unordered_set<std::string> chapters;
  for (const std::size_t i : kept) {
    finding.list.chapters.push_back({anchors[i].address, text_under(anchors[i].node, 1000)});
    finding.list.hrefs.push_back(attribute_of(anchors[i].node, "href"));
    chapters.insert(anchors[i].address);
  }

  // The list's next page: a "下一页" link, else a page picker's next option.
  for (const Anchor& anchor : anchors) {
    if (anchor.address.empty() || chapters.contains(anchor.address) ||
        anchor.address == page.address() || !is_next_page_text(text_under(anchor.node, 60))) {
      continue;
    }
    const std::string text = squeezed(text_under(anchor.node, 60));
    std::string expression = "//a[normalize-space(.)=\"" + text + "\"]";
    const std::vector<xmlNode*> found = page.select(expression);
    // The text may select another link first, or none; then the link's place on the page is used.
    if (found.empty() || found.front() != anchor.node) expression = page.locate(anchor.node);
    if (expression.empty()) continue;
    finding.list.next_page = expression + "/@href";
    break;
  }
  if (finding.list.next_page.empty()) {
    for (xmlNode* element : page.elements()) {
      if (tag_of(element) != "select") continue;
      std::size_t options = 0;
      bool chosen = false;
      for (xmlNode* option = element->children; option; option = option->next) {
        if (tag_of(option) != "option" || !has_attribute(option, "value")) continue;
        ++options;
        chosen = chosen || has_attribute(option, "selected");
      }
      const std::string picker = page.locate(element);
      // The expression starts from the option marked selected, so a picker without that mark is
      // passed over. When the last option is selected it gives nothing.
      if (options < 2 || !chosen || picker.empty()) continue;
      finding.list.next_page = picker + "/option[@selected]/following-sibling::option[1]/@value";
      break;
    }
  }
  name_the_book(page, finding.list);
  return finding;
}

// One pass in document order, where the first source to give a non-empty value wins: an h1 that
// stands before the meta tags keeps its name. The title is used only when no name came from
// either.
void name_the_book(const PageNodes& page, LearnedList& list) {
  for (xmlNode* element : page.elements()) {
    const std::string_view tag = tag_of(element);
    if (tag == "meta") {
      const std::string property = attribute_of(element, "property");
      const std::string content = squeezed(attribute_of(element, "content").substr(0, 300));
      if (property == "og:novel:book_name" && list.book_name.empty()) list.book_name = content;
      if (property == "og:novel:author" && list.author.empty()) list.author = content;
    } else if (tag == "h1" && list.book_name.empty()) {
      list.book_name = squeezed(text_under(element, 300));
    } else if (list.author.empty() && (tag == "p" || tag == "span" || tag == "div")) {
      const std::string text = squeezed(text_under(element, 120));
      for (std::string_view label : {"作者：", "作者:", "作 者："}) {
        // The label must open the text and the whole must stay under 100 bytes, which passes over
        // a block that merely begins with the author and runs on.
        if (text.starts_with(label) && text.size() > label.size() && text.size() < 100) {
          list.author = squeezed(text.substr(label.size()));
          break;
        }
      }
    }
  }
  if (list.book_name.empty()) {
    for (xmlNode* element : page.elements()) {
      if (tag_of(element) != "title") continue;
      std::string title = squeezed(text_under(element, 300));
      // Each mark cuts what the one before it left: "书名最新章节_站名" becomes "书名". A mark at the very
      // start is ignored, so it cannot empty the title.
      for (std::string_view cut : {"最新章节", "_", "-", "|", "全文阅读"}) {
        const std::size_t at = title.find(cut);
        if (at != std::string::npos && at > 0) title.resize(at);
      }
      list.book_name = squeezed(title);
      break;
    }
  }
}

}  // namespace bookspider
