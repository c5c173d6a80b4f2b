/*
 * Turns fetched pages of one site into records by running the channel's XPath expressions over
 * them. The constructor compiles the expressions once and the page methods share them through
 * compiled_. Search, list and chapter pages go through page_tree, which settles the charset, makes
 * the text UTF-8, throws SoftRefusal when a refusal phrase is in it, and only then builds the
 * tree. Matches are paired by position for searches and lists, and trimmed and filtered for
 * chapters. found_on skips the refusal check and reports the matches as they are.
 */
#include "bookspider/pages/channel_pages.h"

#include <algorithm>

#include "bookspider/net/addresses.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/charset_codec.h"
#include "bookspider/pages/utf8.h"
#include "bookspider/pages/html_tree.h"
#include "bookspider/pages/line_patterns.h"
#include "bookspider/pages/text.h"

namespace bookspider {

// The constructor fills this by position, and the expressions all have one type: a member moved
// here without its initializer would still compile, and would run the wrong expression.
struct ChannelPages::Compiled {
  CompiledXPath links, names, latest_chapters, authors, updates;
  CompiledXPath list_links, list_names, list_next, list_cover;
  CompiledXPath title, paragraphs, chapter_next;
  LinePatterns drop;
};

namespace {

// The page's text in UTF-8, its charset chosen by the channel, the answer or
// the page. A page in UTF-8 is checked where it lies rather than copied.
class PageText {
 public:
  PageText(const Channel& channel, std::string_view body, std::string_view content_type,
           const std::string& page_url) {
    const std::string charset = page_charset(channel.charset, content_type, body);
    // A charset that is not known has an empty canonical name, so it takes the other branch, where
    // decode_to_utf8 throws.
    if (canonical_charset(charset) == "UTF-8") {
      check_utf8(body, page_url);
      text_ = body;
    } else {
      decoded_ = decode_to_utf8(body, charset, page_url);
      text_ = decoded_;
    }
  }
  // text_ may view this object's own decoded_, so a copy would point into the string of the object
  // it came from. In the UTF-8 case it views the caller's body, which must then outlive it.
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;
  operator std::string_view() const { return text_; }

 private:
  std::string decoded_;
  std::string_view text_;
};

void refuse_if_asked_to_slow_down(const Channel& channel, std::string_view text,
                                  const std::string& page_url) {
  // Phrases are looked for byte for byte in the whole UTF-8 page, markup included, and the first
  // one found ends the reading.
  for (const std::string& phrase : channel.refusal_phrases) {
    if (text.find(phrase) != std::string_view::npos) {
      throw SoftRefusal(page_url + ": the site answered with a refusal page (\"" + phrase + "\")");
    }
  }
}

// A page of the site as a tree, unless it is the site's page that says it
// is asked too often.
HtmlTree page_tree(const Channel& channel, std::string_view body, std::string_view content_type,
                   const std::string& page_url) {
  const PageText text(channel, body, content_type, page_url);
  // Done before any query, so that a refusal page is reported as a SoftRefusal and not as a page
  // with missing links or names.
  refuse_if_asked_to_slow_down(channel, text, page_url);
  return HtmlTree(text, page_url);
}

// Entries of a column paired with the links by position; one left out stays empty.
std::vector<std::string> column(const HtmlTree& tree, const xmlXPathCompExpr* expression,
                                std::size_t links, const char* what,
                                const std::string& page_url) {
  // Without an expression the column is optional: the caller gets `links` empty strings and can
  // index it like the others.
  if (!expression) return std::vector<std::string>(links);
  std::vector<std::string> entries = tree.query(expression);
  // With 30 links and 29 authors nobody can tell which link lacks its author, and pairing by
  // position could shift the rest, so the page fails. With 31 authors the last is returned too,
  // but the caller reads only the first 30.
  if (entries.size() < links) {
    throw Error(page_url + ": the page has " + std::to_string(links) + " links but only " +
                std::to_string(entries.size()) + " " + what);
  }
  return entries;
}

// Uses the first match only, resolved against the page's address; empty when nothing matches.
// Errors of the query itself still reach the caller, since it runs outside the try.
std::string first_address(const HtmlTree& tree, const xmlXPathCompExpr* expression,
                          const std::string& page_url) {
  const std::vector<std::string> found = tree.query(expression);
  if (found.empty()) return {};
  try {
    return resolve_address(page_url, found.front());
  } catch (const Error&) {
    return {};  // a "next" that is no address (javascript:, say) leads nowhere
  }
}

}  // namespace

// Everything is compiled from channel_, because `channel` has been moved from by then; channel_
// must therefore be initialized before compiled_. The initializers follow the order of Compiled's
// members.
ChannelPages::ChannelPages(Channel channel)
    : channel_(std::move(channel)),
      compiled_(std::make_unique<const Compiled>(Compiled{
          compile_xpath(channel_.search.links), compile_xpath(channel_.search.names),
          compile_xpath(channel_.search.latest_chapters), compile_xpath(channel_.search.authors),
          compile_xpath(channel_.search.updates), compile_xpath(channel_.list.links),
          compile_xpath(channel_.list.names), compile_xpath(channel_.list.next_page),
          compile_xpath(channel_.list.cover),
          compile_xpath(channel_.chapter.title), compile_xpath(channel_.chapter.paragraphs),
          compile_xpath(channel_.chapter.next_page), LinePatterns(channel_.drop_lines)})) {}

// Defined here, where Compiled is a complete type, as deleting it through compiled_ requires.
ChannelPages::~ChannelPages() = default;

std::vector<BookRecord> ChannelPages::search_hits(std::string_view body,
                                                  std::string_view content_type,
                                                  const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  std::vector<std::string> links = tree.query(c.links.get());
  // The links set the number of records; the other columns must reach it or have no expression. A
  // page without links gives an empty result, not an error.
  const std::size_t count = links.size();
  std::vector<std::string> names = column(tree, c.names.get(), count, "book names", page_url);
  std::vector<std::string> latest =
      column(tree, c.latest_chapters.get(), count, "latest chapters", page_url);
  std::vector<std::string> authors = column(tree, c.authors.get(), count, "authors", page_url);
  std::vector<std::string> updates =
      column(tree, c.updates.get(), count, "update times", page_url);
  std::vector<BookRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Unlike a "next" address, a link that cannot be resolved is not caught here: its Error fails
    // the whole page.
    records.push_back({std::move(names[i]), std::move(latest[i]), std::move(authors[i]),
                       std::move(updates[i]), resolve_address(page_url, links[i])});
  }
  return records;
}

ListPage ChannelPages::list_page(std::string_view body, std::string_view content_type,
                                 const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  const std::vector<std::string> hrefs = tree.query(c.list_links.get());
  std::vector<std::string> names = tree.query(c.list_names.get());
  // Names are not optional here, unlike the columns of a search page: 100 links with 99 names
  // throw, while a 101st name is left unused.
  if (names.size() < hrefs.size()) {
    throw Error(page_url + ": the page has " + std::to_string(hrefs.size()) +
                " links but only " + std::to_string(names.size()) + " chapter names");
  }
  ListPage page;
  page.chapters.reserve(hrefs.size());
  for (std::size_t i = 0; i < hrefs.size(); ++i) {
    // Appending is plain joining, with no slash added: a root ending in "/book" and the href
    // "7.html" give "/book7.html", so the root must bring its own slash. Otherwise the href is
    // resolved against the page's address.
    std::string address = channel_.list.join == LinkJoin::append
                              ? channel_.root + hrefs[i]
                              : resolve_address(page_url, hrefs[i]);
    page.chapters.push_back({std::move(address), std::move(names[i])});
  }
  page.next_page = first_address(tree, c.list_next.get(), page_url);
  page.cover = first_address(tree, c.list_cover.get(), page_url);
  return page;
}

ChapterPage ChannelPages::chapter_page(std::string_view body, std::string_view content_type,
                                       const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  std::vector<std::string> titles = tree.query(c.title.get());
  if (titles.empty()) {
    // For a learned channel a missing title is an Error against what was learned; for others it
    // counts as a SoftRefusal, the same type a refusal phrase throws. The missing text below is
    // treated alike.
    if (channel_.learned) throw Error(page_url + ": the page does not fit what was learned of the site (no chapter title)");
    throw SoftRefusal(page_url + ": the page has no chapter title");
  }
  ChapterPage page;
  page.title = std::move(titles.front());
  for (const std::string& found : tree.query(c.paragraphs.get())) {
    // `kept` is a view into `found`, so it is copied into the page before the loop moves on.
    const std::string_view kept = trim_paragraph(found);
    if (!kept.empty()) page.paragraphs.emplace_back(kept);
  }
  // Must come before the test for emptiness, so that a page whose every paragraph is dropped
  // counts as one without text. The patterns see the paragraphs already trimmed.
  drop_lines(page.paragraphs);
  if (page.paragraphs.empty()) {
    if (channel_.learned) throw Error(page_url + ": the page does not fit what was learned of the site (no chapter text)");
    throw SoftRefusal(page_url + ": the page has no chapter text");
  }
  page.next_page = first_address(tree, c.chapter_next.get(), page_url);
  return page;
}

void ChannelPages::drop_lines(std::vector<std::string>& paragraphs) const {
  const LinePatterns& drop = compiled_->drop;
  if (drop.empty()) return;
  std::erase_if(paragraphs, [&](const std::string& line) { return drop.matches(line); });
}

std::vector<ExpressionFound> ChannelPages::found_on(std::string_view kind, std::string_view body,
                                                    std::string_view content_type,
                                                    const std::string& page_url) const {
  // Built without page_tree, so a page holding a refusal phrase can still be examined. The text is
  // read before `kind` is looked at, so a decoding error comes ahead of an unknown kind.
  const HtmlTree tree(PageText(channel_, body, content_type, page_url), page_url);
  const Compiled& c = *compiled_;
  // Each row must name one and the same expression three times: its label, its source and its
  // compiled form. The pointers lead into channel_ and compiled_, which outlive the loop.
  struct Entry {
    const char* key;
    const std::string* expression;
    const xmlXPathCompExpr* compiled;
  };
  std::vector<Entry> entries;
  if (kind == "search") {
    entries = {{"[search] links", &channel_.search.links, c.links.get()},
               {"[search] names", &channel_.search.names, c.names.get()},
               {"[search] latest_chapters", &channel_.search.latest_chapters,
                c.latest_chapters.get()},
               {"[search] authors", &channel_.search.authors, c.authors.get()},
               {"[search] updates", &channel_.search.updates, c.updates.get()}};
  } else if (kind == "list") {
    entries = {{"[list] links", &channel_.list.links, c.list_links.get()},
               {"[list] names", &channel_.list.names, c.list_names.get()},
               {"[list] next_page", &channel_.list.next_page, c.list_next.get()},
               {"[list] cover", &channel_.list.cover, c.list_cover.get()}};
  } else if (kind == "chapter") {
    entries = {{"[chapter] title", &channel_.chapter.title, c.title.get()},
               {"[chapter] paragraphs", &channel_.chapter.paragraphs, c.paragraphs.get()},
               {"[chapter] next_page", &channel_.chapter.next_page, c.chapter_next.get()}};
  } else {
    throw Error("no page of the kind \"" + std::string(kind) + "\"");
  }
  std::vector<ExpressionFound> found;
  for (const Entry& entry : entries) {
    // An expression left empty is omitted from the result, whereas one that matched nothing is
    // listed with no matches, so the two can be told apart.
    if (entry.expression->empty()) continue;
    found.push_back({entry.key, *entry.expression, tree.query(entry.compiled)});
  }
  return found;
}

}  // namespace bookspider
