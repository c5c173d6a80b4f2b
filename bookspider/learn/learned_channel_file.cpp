/*
 * Writes what was learned of a site as the text of a TOML channel file, with comments for the
 * person who will edit it. The text is built from top to bottom in one string: a comment header,
 * the top-level keys, then the [search], [list] and [chapter] tables. That order is part of the
 * format, because a key written after a table header belongs to that table. Learned values go
 * through toml_string, so quotes and control characters in them cannot break the file. Whether the
 * book was fully learned is not checked here, so a caller has to look at learned() first.
 */
#include "bookspider/learn/learned_channel_file.h"

#include <algorithm>
#include <cstdio>

#include "bookspider/net/addresses.h"
#include "bookspider/pages/charset_codec.h"

namespace bookspider {

// A literal string has no escapes at all, so backslashes in a pattern stay as they are, but it
// cannot hold a single quote. An expression such as //a[text()='x'] therefore comes out in double
// quotes.
std::string toml_string(const std::string& text) {
  const bool literal = text.find_first_of("'\n\r\t") == std::string::npos &&
                       std::none_of(text.begin(), text.end(), [](char c) {
                         // The cast matters where char is signed: the bytes of Chinese text would
                         // be negative there, and so pass for control characters.
                         return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                       });
  if (literal) return "'" + text + "'";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

namespace {

// `text` fit for a comment: on one line.
std::string one_line(std::string text) {
  // A line break would end the comment, and the rest of the text would be read as TOML.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Optional keys are left out when empty instead of being written as empty strings. links and names
// are written in either case, also when the search led straight to the book's page.
std::string search_section(const LearnedSearch& learned) {
  const SearchDescription& search = learned.search;
  std::string section = "\n# How the site is searched: its search form, asked as a browser asks it.\n[search]\n";
  section += std::string("method = ") + (search.method == SearchMethod::get ? "\"GET\"" : "\"POST\"") + "\n";
  section += "address = " + toml_string(search.address) + "\n";
  if (!search.field.empty()) section += "field = " + toml_string(search.field) + "\n";
  if (!search.body.empty()) {
    section += "# The form's fixed fields go with the keyword.\nbody = " + toml_string(search.body) + "\n";
  }
  section += "# The charset the site reads the keyword in.\ncharset = " + toml_string(search.charset) + "\n";
  if (learned.straight_to_book) {
    section += "# The site answered the search with the book's own page, which is read as\n"
               "# the one hit; no list of hits was seen. Should a search list several, name\n"
               "# the hits' links and names here.\n";
  } else {
    section += "# The hits: a row each, the book's name a link to its page.\n";
  }
  section += "links = " + toml_string(search.links) + "\n";
  section += "names = " + toml_string(search.names) + "\n";
  if (!search.latest_chapters.empty()) {
    section += "latest_chapters = " + toml_string(search.latest_chapters) + "\n";
  }
  if (!search.authors.empty()) section += "authors = " + toml_string(search.authors) + "\n";
  if (!search.authors_drop.empty()) {
    section += "# The label before the author's name.\nauthors_drop = " + toml_string(search.authors_drop) + "\n";
  }
  return section;
}

}  // namespace

std::string learned_channel_file(const LearnedBook& book, const std::string& book_url,
                                 const LearnedSearch* search, const std::string& title) {
  const Channel& channel = book.channel;
  // There are three cases from here on: a search that was found, one looked for but not found,
  // whose reason is given in a comment, and a null pointer when none was looked for.
  const bool searched = search && search->found();
  std::string file;
  file += "# A channel learned from the pages of " +
          (book.book_name.empty() ? std::string("the book") : book.book_name) + " at\n# " +
          book_url +
          "\n# by bookdownload learn-channel. Save it in the channels folder, read the\n"
          "# expressions over, and try it with:\n"
          "#   bookdownload check-channel FILE " + (searched ? one_line(title) : book_url) + "\n";
  for (const std::string& note : book.notes) file += "# Seen: " + note + "\n";
  if (searched) {
    for (const std::string& note : search->notes) file += "# Seen: " + one_line(note) + "\n";
  }
  file += "\n# The host it was learned from; any name will do.\n";
  file += "name = " + toml_string(address_host(book_url)) + "\n";
  file += "root = " + toml_string(channel.root) + "\n";
  const std::string charset = canonical_charset(book.charset);
  file += "# The pages said they are " + book.charset +
          " themselves (header or meta); name the charset here\n# when they do not.\n";
  // This line is itself a comment, so it changes nothing until someone removes the mark; GB18030
  // is offered under the name GBK.
  file += "# charset = \"" + std::string(charset == "GB18030" ? "GBK" : "UTF-8") + "\"\n";
  file += "requests_per_second = 0\n";
  file += "# A 200 page holding one of these is a refusal; none was seen.\nrefusal_phrases = []\n";
  file += "# Lines that come in several of the first chapters: the site's own, left out.\n";
  file += "drop_lines = [";
  for (std::size_t i = 0; i < channel.drop_lines.size(); ++i) {
    // Two patterns give an opening bracket, each pattern on its own indented line, and a comma
    // after the last one too, which TOML allows in arrays. With none, the result is a plain [] on
    // one line.
    file += (i == 0 ? "\n  " : ",\n  ") + toml_string(channel.drop_lines[i]);
  }
  file += channel.drop_lines.empty() ? "]\n" : ",\n]\n";
  // The top-level keys have to be complete by now: from the first table header on, a key such as
  // drop_lines would land inside that table.
  if (searched) {
    file += search_section(*search);
  } else if (search) {
    file += "\n# No [search]: " + one_line(search->undecided) + ".\n# Add one (see biquge.toml) to search this site by title.\n";
  } else {
    file += "\n# No [search]: a book's pages do not show how the site searches. Add one\n"
            "# (see biquge.toml) to search this site by title, or give learn-channel\n"
            "# the book's title to look for the site's search form.\n";
  }
  file += "\n[list]\n# The table of contents: its links and their names, paired in page order.\n";
  file += "links = " + toml_string(channel.list.links) + "\n";
  file += "names = " + toml_string(channel.list.names) + "\n";
  // With no next page learned, an example expression is left commented out, ready to be adapted,
  // and the key stays unset.
  if (channel.list.next_page.empty()) {
    file += "# The list was seen on one page.\n# next_page = '//a[text()=\"下一页\"]/@href'\n";
  } else {
    file += "# The list's next page.\nnext_page = " + toml_string(channel.list.next_page) + "\n";
  }
  // join and reverse are written only when they differ from reading hrefs against the page, in
  // page order.
  if (channel.list.join == LinkJoin::append) {
    file += "# The hrefs are put after the root as written, not read against the page.\njoin = \"append\"\n";
  }
  if (channel.list.reverse) {
    file += "# The list shows the newest chapter first.\nreverse = true\n";
  }
  file += "\n[chapter]\n# The chapter's heading";
  // The comment follows the form of the expression: one that starts with normalize-space( is
  // described as cutting the page marker off the heading.
  file += channel.chapter.title.starts_with("normalize-space(")
              ? ", cut before its page marker (\"（1/2）\").\n"
              : ".\n";
  file += "title = " + toml_string(channel.chapter.title) + "\n";
  file += "# The element that holds the chapter's prose.\n";
  file += "paragraphs = " + toml_string(channel.chapter.paragraphs) + "\n";
  if (channel.chapter.next_page.empty()) {
    file += "# Each chapter was seen on one page.\n"
            "# next_page = '//a[text()=\"下一页\"]/@href'\n";
  } else {
    file += "# A chapter's next page; one not named after the chapter (the next chapter)\n"
            "# is not followed.\nnext_page = " + toml_string(channel.chapter.next_page) + "\n";
  }
  return file;
}

}  // namespace bookspider
