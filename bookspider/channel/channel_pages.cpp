/*
 * Turns the raw bodies of a site's search, list and chapter pages into book records, chapter links
 * and text, following the expressions a channel gives. The constructor compiles those expressions
 * once, and the const page methods share the result without changing it. A body is first brought
 * to UTF-8, then in the reading methods checked for the site's refusals, then parsed and queried,
 * and last cleaned by the channel's drop patterns. Columns found separately are joined by
 * position, so a column shorter than the links is an error rather than a guess. Failures leave as
 * exceptions whose kinds tell a refusal, an expression that gave up and an ill-fitting page apart.
 */
#include "bookspider/channel/channel_pages.h"

#include <algorithm>
#include <tuple>
#include <optional>

#include "bookspider/channel/json_path.h"
#include "bookspider/channel/json_value.h"
#include "bookspider/net/addresses.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/charset_codec.h"
#include "bookspider/pages/utf8.h"
#include "bookspider/pages/html_tree.h"
#include "bookspider/pages/line_patterns.h"
#include "bookspider/pages/search_interval.h"
#include "bookspider/pages/text.h"

namespace bookspider {

// The constructor fills this by position, and many neighbours have the same type, so a field added
// or moved here without the same change there can compile and still put an expression under the
// wrong name. The og: fields and the heading come last because they have their own initializers
// and are not passed.
struct ChannelPages::Compiled {
  // These five stay null when the channel's search answers are JSON, where the paths are read
  // straight from the channel instead.
  CompiledXPath links, names, latest_chapters, authors, updates;
  CompiledXPath list_links, list_names, list_next, list_cover;
  CompiledXPath title, paragraphs, chapter_next;
  // Matching here removes a whole paragraph, unlike the *_drop patterns below, which cut the
  // matched part out of an entry and keep the rest.
  LinePatterns drop;
  CompiledXPath list_address;
  LinePatterns names_drop, latest_drop, authors_drop, updates_drop, list_names_drop, title_drop,
      paragraphs_drop;
  // Either may be null, and search_answer then turns to the page's own meta fields below.
  CompiledXPath book_name, author;
  // What a book's page says of itself, as most sites write it.
  CompiledXPath og_book_name = compile_xpath(R"(//meta[@property="og:novel:book_name"]/@content)");
  CompiledXPath og_title = compile_xpath(R"(//meta[@property="og:title"]/@content)");
  // The parentheses pick the first h1 of the whole document; without them the index would count
  // within each parent and could give several.
  CompiledXPath heading = compile_xpath("(//h1)[1]");
  CompiledXPath og_author = compile_xpath(R"(//meta[@property="og:novel:author"]/@content)");
  CompiledXPath og_latest =
      compile_xpath(R"(//meta[@property="og:novel:latest_chapter_name"]/@content)");
  CompiledXPath og_update = compile_xpath(R"(//meta[@property="og:novel:update_time"]/@content)");
};

namespace {

// The page's text in UTF-8, its charset chosen by the channel, the answer or
// the page. A page in UTF-8 is checked where it lies rather than copied.
class PageText {
 public:
  PageText(const Channel& channel, std::string_view body, std::string_view content_type,
           const std::string& page_url) {
    const std::string charset = page_charset(channel.charset, content_type, body);
    if (canonical_charset(charset) == "UTF-8") {
      check_utf8(body, page_url);
      // This is a view of the caller's bytes, so `body` has to outlive this object and whatever
      // still reads the text through it.
      text_ = body;
    } else {
      decoded_ = decode_to_utf8(body, charset, page_url);
      // The view is taken after decoded_ has its final value, since assigning to the string later
      // could leave the view dangling.
      text_ = decoded_;
    }
  }
  // A copied text_ would still point into the other object's decoded_, or into a string already
  // gone. Deleting the copy also keeps the compiler from supplying a move, which has the same
  // problem with short strings.
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;
  operator std::string_view() const { return text_; }

 private:
  std::string decoded_;
  std::string_view text_;
};

// A plain substring search over the decoded text, markup included, that stops at the first phrase
// found. It needs text already in UTF-8, because the bytes of the phrase are compared as they are.
void refuse_if_asked_to_slow_down(const Channel& channel, std::string_view text,
                                  const std::string& page_url) {
  for (const std::string& phrase : channel.refusal_phrases) {
    if (text.find(phrase) != std::string_view::npos) {
      throw RefusalPhrase(page_url + ": the site answered with a refusal page (\"" + phrase + "\")");
    }
  }
}

// A page of the site as a tree, unless it is the site's page that says it
// is asked too often.
HtmlTree page_tree(const Channel& channel, std::string_view body, std::string_view content_type,
                   const std::string& page_url) {
  // The decoded text ends with this function while the tree goes on to the caller, so the tree has
  // to stand without it. The phrases are looked for before parsing, so a refusal page is reported
  // as one and not as a page where nothing was found.
  const PageText text(channel, body, content_type, page_url);
  refuse_if_asked_to_slow_down(channel, text, page_url);
  return HtmlTree(text, page_url);
}

// What the expression of channel key `key` finds on the page.
std::vector<std::string> query(const HtmlTree& tree, const xmlXPathCompExpr* expression,
                               std::string_view key) {
  // Only the case of an expression giving up is caught here, to put the channel key in front of
  // its message; other errors pass through unchanged.
  try {
    return tree.query(expression);
  } catch (const ExpressionGaveUp& error) {
    throw ChannelGaveUp(std::string(key) + ": " + error.what());
  }
}

// Entries of a column paired with the links by position; one left out stays empty.
std::vector<std::string> column(const HtmlTree& tree, const xmlXPathCompExpr* expression,
                                std::string_view key, std::size_t links, const char* what,
                                const std::string& page_url) {
  // A column the channel does not describe gets one empty string per link, so callers can index it
  // like the others without a test.
  if (!expression) return std::vector<std::string>(links);
  std::vector<std::string> entries = query(tree, expression, key);
  // Too few entries cannot be paired, as nothing tells which link lacks its own: with 10 links, 9
  // names throw. With 12 names the call succeeds, and the last two are not read by the loop over
  // the links.
  if (entries.size() < links) {
    throw Error(page_url + ": the page has " + std::to_string(links) + " links but only " +
                std::to_string(entries.size()) + " " + what);
  }
  return entries;
}

// The link's address, resolved against the page; nothing for a link that
// leads to no web page (javascript:, mailto:, or no address at all), which
// a page may hold among its links without the others being any the worse.
std::optional<std::string> web_address(const std::string& page_url, const std::string& href) {
  try {
    return resolve_address(page_url, href);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string first_address(const HtmlTree& tree, const xmlXPathCompExpr* expression,
                          std::string_view key, const std::string& page_url) {
  // Only the first match counts, even when a later one would resolve. An empty result stands both
  // for nothing found and for an address that does not resolve.
  const std::vector<std::string> found = query(tree, expression, key);
  if (found.empty()) return {};
  try {
    return resolve_address(page_url, found.front());
  } catch (const Error&) {
    return {};  // a "next" that is no address (javascript:, say) leads nowhere
  }
}

// A search column's expression: XPath for an HTML answer; a JSON answer's
// paths are read as they are.
CompiledXPath search_column(const Channel& channel, const std::string& expression) {
  // A JSON path must not reach the XPath compiler, so the null here marks the column as one that
  // is not queried through a tree.
  if (channel.search.format == SearchFormat::json) return nullptr;
  return compile_xpath(expression);
}

// The columns of a JSON answer, by the channel's paths.
struct JsonColumns {
  std::vector<std::string> links, names, latest, authors, updates;
};
JsonColumns json_columns(const Channel& channel, std::string_view body,
                         std::string_view content_type, const std::string& page_url) {
  const PageText text(channel, body, content_type, page_url);
  // Both refusals are looked for before parsing, because a site may refuse with something that is
  // not JSON, which would otherwise surface as a parse error.
  refuse_if_search_too_soon(text, page_url);
  refuse_if_asked_to_slow_down(channel, text, page_url);
  const JsonValue answer = parse_json(text, page_url);
  const SearchDescription& search = channel.search;
  // The order of these values has to follow the fields of JsonColumns, which are all of one type.
  return {json_values(answer, search.links), json_values(answer, search.names),
          json_values(answer, search.latest_chapters), json_values(answer, search.authors),
          json_values(answer, search.updates)};
}

// A JSON answer's column paired with the links: one left out stays empty.
std::vector<std::string> paired(std::vector<std::string> entries, const std::string& path,
                                std::size_t links, const char* what, const std::string& page_url) {
  // Whether a column was left out is judged by its path and not by its entries: a path that is
  // given but finds nothing still throws below when there are links.
  if (path.empty()) return std::vector<std::string>(links);
  if (entries.size() < links) {
    throw Error(page_url + ": the answer has " + std::to_string(links) + " links but only " +
                std::to_string(entries.size()) + " " + what);
  }
  return entries;
}

// An empty pattern becomes an empty list rather than a list holding an empty pattern, so that
// take_out sees there is nothing to do and leaves the entry alone.
LinePatterns pattern_of(const std::string& pattern) {
  return LinePatterns(pattern.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{pattern});
}

// `entry` without what `drop` takes out, and trimmed once something was.
void take_out(const LinePatterns& drop, std::string& entry) {
  if (drop.empty()) return;
  std::string kept = drop.removed(entry);
  // An entry the patterns leave unchanged keeps its outer spaces. The trimmed view points into
  // `kept`, so it is copied into a string of its own before `kept` ends.
  if (kept != entry) entry = std::string(trim_paragraph(kept));
}

void take_out(const LinePatterns& drop, std::vector<std::string>& entries) {
  // An entry may become empty here but is never erased, which keeps the columns lined up with the
  // links.
  for (std::string& entry : entries) take_out(drop, entry);
}

}  // namespace

// Returns quietly when the text asks for no wait; otherwise the interval read from it travels in
// the exception, so the caller can tell how long to hold back.
void refuse_if_search_too_soon(std::string_view text, const std::string& page_url) {
  if (const auto asked = search_interval_asked(text)) {
    throw SearchTooSoon(page_url + ": the site refused the search as too soon after another one",
                        *asked);
  }
}

// The parameter is moved from first, so the expressions are read from channel_, which must
// therefore be declared before compiled_ in the class. The values below follow the field order of
// Compiled exactly.
ChannelPages::ChannelPages(Channel channel)
    : channel_(std::move(channel)),
      compiled_(std::make_unique<const Compiled>(Compiled{
          search_column(channel_, channel_.search.links),
          search_column(channel_, channel_.search.names),
          search_column(channel_, channel_.search.latest_chapters),
          search_column(channel_, channel_.search.authors),
          search_column(channel_, channel_.search.updates), compile_xpath(channel_.list.links),
          compile_xpath(channel_.list.names), compile_xpath(channel_.list.next_page),
          compile_xpath(channel_.list.cover),
          compile_xpath(channel_.chapter.title), compile_xpath(channel_.chapter.paragraphs),
          compile_xpath(channel_.chapter.next_page), LinePatterns(channel_.drop_lines),
          compile_xpath(channel_.list.address), pattern_of(channel_.search.names_drop),
          pattern_of(channel_.search.latest_chapters_drop),
          pattern_of(channel_.search.authors_drop), pattern_of(channel_.search.updates_drop),
          pattern_of(channel_.list.names_drop), pattern_of(channel_.chapter.title_drop),
          pattern_of(channel_.chapter.paragraphs_drop), compile_xpath(channel_.list.book_name),
          compile_xpath(channel_.list.author)})) {}

// Defined here, where Compiled is a complete type, because the unique_ptr must be able to delete
// it.
ChannelPages::~ChannelPages() = default;

// Builds the five columns from JSON or HTML, cleans them, then joins them row by row. An answer
// with no links gives an empty result and no error, which search_answer relies on.
std::vector<BookRecord> ChannelPages::search_hits(std::string_view body,
                                                  std::string_view content_type,
                                                  const std::string& page_url,
                                                  std::size_t* skipped_links) const {
  const Compiled& c = *compiled_;
  std::vector<std::string> links, names, latest, authors, updates;
  if (channel_.search.format == SearchFormat::json) {
    JsonColumns found = json_columns(channel_, body, content_type, page_url);
    const SearchDescription& search = channel_.search;
    // The links are settled first because their number is what the other columns are measured
    // against.
    links = std::move(found.links);
    names = paired(std::move(found.names), search.names, links.size(), "book names", page_url);
    latest = paired(std::move(found.latest), search.latest_chapters, links.size(),
                    "latest chapters", page_url);
    authors = paired(std::move(found.authors), search.authors, links.size(), "authors", page_url);
    updates = paired(std::move(found.updates), search.updates, links.size(), "update times",
                     page_url);
  } else {
    const PageText text(channel_, body, content_type, page_url);
    // page_tree is not used here, because this check has to see the text before the refusal
    // phrases do: a site's wait notice might also hold one of them, and the interval would then be
    // lost.
    refuse_if_search_too_soon(text, page_url);
    refuse_if_asked_to_slow_down(channel_, text, page_url);
    const HtmlTree tree(text, page_url);
    links = query(tree, c.links.get(), "[search] links");
    names = column(tree, c.names.get(), "[search] names", links.size(), "book names", page_url);
    latest = column(tree, c.latest_chapters.get(), "[search] latest_chapters", links.size(),
                    "latest chapters", page_url);
    authors =
        column(tree, c.authors.get(), "[search] authors", links.size(), "authors", page_url);
    updates = column(tree, c.updates.get(), "[search] updates", links.size(), "update times",
                     page_url);
  }
  const std::size_t count = links.size();
  take_out(c.names_drop, names);
  take_out(c.latest_drop, latest);
  take_out(c.authors_drop, authors);
  take_out(c.updates_drop, updates);
  std::vector<BookRecord> records;
  records.reserve(count);
  std::size_t skipped = 0;
  // The index advances over skipped links too, so the columns stay in step: of three links with a
  // javascript: one in the middle, rows 0 and 2 become records and `skipped` is 1. Each row is
  // visited once, so its strings can be moved out.
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> address = web_address(page_url, links[i]);
    if (!address) {
      ++skipped;
      continue;
    }
    records.push_back({std::move(names[i]), std::move(latest[i]), std::move(authors[i]),
                       std::move(updates[i]), std::move(*address)});
  }
  // The count is optional for the caller, and it is left untouched when an exception ends the call
  // earlier.
  if (skipped_links) *skipped_links = skipped;
  return records;
}

// Adds one case to search_hits: a site that answers a search by sending the reader straight to a
// book's page. That is assumed only when there are no hits, the answer is HTML and its address
// differs from the one asked.
std::vector<BookRecord> ChannelPages::search_answer(std::string_view body,
                                                    std::string_view content_type,
                                                    const std::string& page_url,
                                                    const std::string& asked,
                                                    std::size_t* skipped_links) const {
  std::vector<BookRecord> hits = search_hits(body, content_type, page_url, skipped_links);
  // Query and fragment are cut off, so "/search?q=a" and "/search?q=a&page=1" count as the same
  // page. With neither present, find_first_of gives npos and the whole address is kept. The result
  // views its argument, which must outlive it.
  const auto without_query = [](const std::string& address) {
    return std::string_view(address).substr(0, address.find_first_of("?#"));
  };
  if (!hits.empty() || without_query(page_url) == without_query(asked) ||
      channel_.search.format == SearchFormat::json) {
    return hits;
  }
  // The book's page: its name and author as the channel says, else as the
  // page's og: meta (which such sites fill in) or its first heading says.
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  // Tries the expressions in order of preference and returns the first match that is not blank,
  // trimmed; an empty string means that none had any text.
  const auto first = [&](std::initializer_list<const xmlXPathCompExpr*> expressions) {
    for (const xmlXPathCompExpr* expression : expressions) {
      for (const std::string& found : query(tree, expression, "[list] book_name / author")) {
        const std::string_view kept = trim_paragraph(found);
        if (!kept.empty()) return std::string(kept);
      }
    }
    return std::string();
  };
  BookRecord book;
  // A channel's own expression replaces the fallbacks rather than preceding them: if it finds
  // nothing, the og: fields and the heading are not tried.
  book.book_name = c.book_name ? first({c.book_name.get()})
                               : first({c.og_book_name.get(), c.og_title.get(), c.heading.get()});
  // Without a name the page is not taken for a book's page, and the search simply has no hits.
  if (book.book_name.empty()) return hits;
  book.author = first({c.author ? c.author.get() : c.og_author.get()});
  book.latest_chapter = first({c.og_latest.get()});
  book.update = first({c.og_update.get()});
  // The address that answered is kept, not the one asked, since it is the book's own page.
  book.book_url = page_url;
  take_out(c.names_drop, book.book_name);
  take_out(c.authors_drop, book.author);
  hits.push_back(std::move(book));
  return hits;
}

// Reads one page of a chapter list, keeping the page's order and any repeated links. Following
// next_page is left to the caller.
ListPage ChannelPages::list_page(std::string_view body, std::string_view content_type,
                                 const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  const std::vector<std::string> hrefs = query(tree, c.list_links.get(), "[list] links");
  std::vector<std::string> names = query(tree, c.list_names.get(), "[list] names");
  // The same rule as in column(): surplus names are tolerated, while missing ones would give
  // chapters the wrong titles.
  if (names.size() < hrefs.size()) {
    throw Error(page_url + ": the page has " + std::to_string(hrefs.size()) +
                " links but only " + std::to_string(names.size()) + " chapter names");
  }
  take_out(c.list_names_drop, names);
  ListPage page;
  page.chapters.reserve(hrefs.size());
  for (std::size_t i = 0; i < hrefs.size(); ++i) {
    std::optional<std::string> address = web_address(page_url, hrefs[i]);
    if (!address) {
      ++page.skipped_links;
      continue;
    }
    // The address resolved above is replaced by the root with the raw href put directly after it,
    // no slash added. Resolving still comes first, so a link that leads to no web page is skipped
    // in this mode as well.
    if (channel_.list.join == LinkJoin::append) *address = channel_.root + hrefs[i];
    page.chapters.push_back({std::move(*address), std::move(names[i])});
  }
  // An empty next_page tells the caller that no further page was found.
  page.next_page = first_address(tree, c.list_next.get(), "[list] next_page", page_url);
  page.cover = first_address(tree, c.list_cover.get(), "[list] cover", page_url);
  return page;
}

// Takes the title and the cleaned paragraphs of one chapter page. A missing title or an empty text
// is an error of a kind that depends on how the channel came about: a plain Error for a learned
// one, a SoftRefusal otherwise.
ChapterPage ChannelPages::chapter_page(std::string_view body, std::string_view content_type,
                                       const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  const Compiled& c = *compiled_;
  std::vector<std::string> titles = query(tree, c.title.get(), "[chapter] title");
  if (titles.empty()) {
    // A page of a learned site without what was learned is a page of
    // another shape, not the site asking the run to slow down.
    if (channel_.learned) {
      throw Error(page_url + ": the page does not fit what was learned of the site (no chapter title)");
    }
    throw SoftRefusal(page_url + ": the page has no chapter title");
  }
  ChapterPage page;
  // Further matches of the title expression are ignored; the check above makes front() valid.
  page.title = std::move(titles.front());
  take_out(c.title_drop, page.title);
  for (std::string& found : query(tree, c.paragraphs.get(), "[chapter] paragraphs")) {
    // Cutting comes before trimming and the blank test, so a paragraph that held nothing but the
    // cut part disappears instead of staying as an empty line.
    take_out(c.paragraphs_drop, found);
    const std::string_view kept = trim_paragraph(found);
    if (!kept.empty()) page.paragraphs.emplace_back(kept);
  }
  // Runs on trimmed paragraphs, so its patterns need not allow for outer spaces. It must come
  // before the emptiness check: if two paragraphs are found and both are dropped, the page counts
  // as one without text.
  drop_lines(page.paragraphs);
  if (page.paragraphs.empty()) {
    if (channel_.learned) {
      throw Error(page_url + ": the page does not fit what was learned of the site (no chapter text)");
    }
    throw SoftRefusal(page_url + ": the page has no chapter text");
  }
  page.next_page = first_address(tree, c.chapter_next.get(), "[chapter] next_page", page_url);
  return page;
}

// Gives an empty string when the page holds no match or the first match does not resolve.
std::string ChannelPages::list_address(std::string_view body, std::string_view content_type,
                                       const std::string& page_url) const {
  const HtmlTree tree = page_tree(channel_, body, content_type, page_url);
  return first_address(tree, compiled_->list_address.get(), "[list] address", page_url);
}

void ChannelPages::drop_lines(std::vector<std::string>& paragraphs) const {
  const LinePatterns& drop = compiled_->drop;
  if (drop.empty()) return;
  try {
    // The remaining paragraphs keep their order.
    std::erase_if(paragraphs, [&](const std::string& line) { return drop.matches(line); });
  } catch (const PatternGaveUp& error) {
    // The error is renamed to carry the channel key, as query() does for expressions.
    throw ChannelGaveUp(std::string("drop_lines: ") + error.what());
  }
}

// Shows what each expression of a page kind finds, as found: no drop patterns, trimming, pairing
// or address resolving, so columns may differ in length. Keys the channel leaves empty are left
// out, while a key that finds nothing is listed with no entries.
std::vector<ExpressionFound> ChannelPages::found_on(std::string_view kind, std::string_view body,
                                                    std::string_view content_type,
                                                    const std::string& page_url) const {
  if (kind == "search" && channel_.search.format == SearchFormat::json) {
    JsonColumns columns = json_columns(channel_, body, content_type, page_url);
    const SearchDescription& search = channel_.search;
    std::vector<ExpressionFound> found;
    // The tuples hold references, so the move below takes the strings out of `columns` itself even
    // though the elements of the list are const.
    for (auto& [key, path, entries] :
         {std::tuple<const char*, const std::string&, std::vector<std::string>&>{
              "[search] links", search.links, columns.links},
          {"[search] names", search.names, columns.names},
          {"[search] latest_chapters", search.latest_chapters, columns.latest},
          {"[search] authors", search.authors, columns.authors},
          {"[search] updates", search.updates, columns.updates}}) {
      if (!path.empty()) found.push_back({key, path, std::move(entries)});
    }
    return found;
  }
  // The page is decoded and parsed before `kind` is looked at, so a bad page is reported ahead of
  // an unknown kind. The refusal phrases are not checked on this path, and the temporary text
  // lives until the tree is built.
  const HtmlTree tree(PageText(channel_, body, content_type, page_url), page_url);
  const Compiled& c = *compiled_;
  // Borrows from channel_ and compiled_, which outlive this call, so nothing here is owned or
  // freed.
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
    // The test is on the channel's text, so an expression that was not given is never run.
    if (entry.expression->empty()) continue;
    found.push_back({entry.key, *entry.expression, query(tree, entry.compiled, entry.key)});
  }
  return found;
}

}  // namespace bookspider
