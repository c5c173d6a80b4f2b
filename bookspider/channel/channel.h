#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bookspider {

// How a site's search is asked.
enum class SearchMethod { get, post };

// What a search is answered with: an HTML page, or JSON (an app's API).
enum class SearchFormat { html, json };

// How an href of a list page becomes a chapter's address: resolved against
// the page's address as a browser would, or appended to the root as written
// (what the built-in site's list pages need).
enum class LinkJoin { resolve, append };

// Where the search is sent and where each column of a hit is found. Every
// expression is XPath 1.0; one left empty finds nothing, and its column
// stays empty.
struct SearchDescription {
  SearchMethod method = SearchMethod::post;
  // With json, the columns are paths into the answer ("data.books[*].name").
  SearchFormat format = SearchFormat::html;
  // Relative to the root, or a whole address. For GET, "{keyword}" stands
  // for the percent-encoded keyword (a "?searchkey={keyword}" query, say).
  std::string address;
  std::string field;    // POST: the form field that carries the keyword
  // POST: the whole form body instead of `field`, "{keyword}" standing for
  // the percent-encoded keyword ("searchkey={keyword}&type=articlename").
  std::string body;
  std::string charset;  // the keyword's charset; empty: the channel's, else UTF-8
  std::string links, names, latest_chapters, authors, updates;
  // PCRE2 patterns taken out of each entry of a column ("^作者[:：]"); empty: none.
  std::string names_drop, latest_chapters_drop, authors_drop, updates_drop;
};

// Page markers sites add to a chapter's title on each of its pages
// ("（1/2）", "(第1/3页)", "_2"), taken out of titles unless a channel says otherwise.
inline constexpr const char* default_title_drop =
    R"((?:\s*[（(]\s*第?\s*\d+\s*/\s*\d+\s*页?\s*[)）]|_\d+)\s*$)";

struct ListDescription {
  std::string links;      // the chapters' hrefs, in reading order
  std::string names;      // their names, paired by position
  std::string next_page;  // the next page of the list, when it runs over several
  std::string cover;      // the book's cover image (an img's src) on the list's first page
  // The list's address on the book's page, when the list is a page of its
  // own; empty: the book's address is the list's first page.
  std::string address;
  std::string names_drop;  // a PCRE2 pattern taken out of each name; empty: none
  // The book's name and author on its page, for a search the site answers
  // with the book's page itself; empty: the page's og: meta, else its heading.
  std::string book_name, author;
  LinkJoin join = LinkJoin::resolve;
  bool reverse = false;  // the site lists the newest chapter first
};

struct ChapterDescription {
  std::string title;       // the first string found is the title
  std::string paragraphs;  // each string a paragraph, trimmed, empty ones dropped
  std::string next_page;   // the next page of the same chapter, when split
  std::string title_drop = default_title_drop;  // taken out of the title; empty: nothing
  std::string paragraphs_drop;  // taken out of each paragraph; one left empty is dropped
};

// One site as the program reads it: the built-in one, or one described in a
// channel file a reader can write.
struct Channel {
  std::string name;  // shown in the picker; a book remembers its channel by it
  std::string file;  // the channel file it was read from; empty for the built-in one
  bool built_in = false;
  // Learned from a book's pages rather than written: a chapter page without
  // title or text does not fit what was learned, and fails as a chapter
  // rather than counting as the site's refusal.
  bool learned = false;
  // The root address, scheme to closing "/", and the roots it also answers at.
  std::string root;
  std::vector<std::string> mirrors;
  // The charset of its pages; empty: as the answer or the page says, else UTF-8.
  std::string charset;
  double requests_per_second = 0;  // a cap on the rate of requests; 0: none
  std::vector<std::pair<std::string, std::string>> headers;  // sent with every request
  // A 200 page holding one of these is a refusal ("访问过于频繁").
  std::vector<std::string> refusal_phrases;
  // Lines of chapter text matching one of these patterns (PCRE2) are left out.
  std::vector<std::string> drop_lines;
  SearchDescription search;
  ListDescription list;
  ChapterDescription chapter;
};

// The built-in site's description at `root`: the same requests and
// expressions the compiled readers use.
Channel built_in_channel(std::string root);

}  // namespace bookspider
