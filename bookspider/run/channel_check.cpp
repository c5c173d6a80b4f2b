#include "bookspider/run/channel_check.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/pages/printable_text.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/chapter_order.h"
#include "bookspider/run/search_request.h"

namespace bookspider {
namespace {

// Entries shown of each expression, and the characters shown of each: enough
// to tell a title from a link, little enough for one line.
constexpr std::size_t entries_shown = 3;
constexpr std::size_t characters_shown = 40;

// An entry as one short line: runs of white space (line breaks, no-break
// and ideographic spaces among them) as one space, the ends trimmed, and
// cut after `characters` characters with "…".
std::string one_short_line(std::string_view text, std::size_t characters) {
  std::string line;
  bool space = false;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (text.substr(at).starts_with("\u00A0")) length = 2;
    if (text.substr(at).starts_with("\u3000")) length = 3;
    const bool white = length > 1 || text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                       text[at] == '\r';
    if (white) {
      space = !line.empty();
      at += length;
      continue;
    }
    const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts_character && (space ? count + 1 : count) >= characters) return line + "…";
    if (space) {
      line += ' ';
      ++count;
      space = false;
    }
    if (starts_character) ++count;
    line += text[at++];
  }
  return line.empty() ? "(blank)" : line;
}

// Links a page holds that lead to no web page are left out of a download;
// the reader sees how many, in case the expression finds the wrong links.
void say_skipped(std::ostream& out, std::size_t skipped) {
  if (skipped == 0) return;
  out << "  " << skipped << (skipped == 1 ? " link was" : " links were")
      << " skipped: not an http or https address\n";
}

// An entry as one short line, printable: it is the site's text.
std::string shown(std::string_view text, std::size_t characters) {
  return printable_text(one_short_line(text, characters));
}

// One page as the site sent it.
struct Page {
  std::string body, content_type, address;
};

// The steps of one check, saying on `out` what each request and expression got.
class Check {
 public:
  Check(BiQuGe& site, const ChannelPages& pages, std::ostream& out)
      : site_(site), pages_(pages), out_(out) {}

  // The page at `address` (a POST of `form` when there is one); nothing,
  // after saying why, when it could not be had or was not answered with 200.
  std::optional<Page> fetch(const std::string& address, const std::optional<std::string>& form) {
    out_ << (form ? "POST " : "GET ") << address;
    if (form) out_ << " (" << *form << ')';
    out_ << '\n';
    Page page;
    try {
      page.body = form ? site_.session.post_form(address, *form) : site_.session.get(address);
    } catch (const Error& error) {
      out_ << "  failed: " << error.what() << '\n';
      return std::nullopt;
    }
    const long status = site_.session.last_status();
    page.address = site_.session.last_url().empty() ? address : site_.session.last_url();
    page.content_type = site_.session.last_content_type();
    out_ << "  " << status << ", " << page.body.size() << " bytes";
    if (page.address != address) out_ << ", from " << page.address;
    out_ << '\n';
    if (status != 200) {
      out_ << "  the site answered " << status << ", not the page asked for\n";
      return std::nullopt;
    }
    return page;
  }

  // What each expression of `kind` found on `page`; false when one that a
  // page of that kind needs found nothing (a next page may be missing).
  bool show(std::string_view kind, const Page& page) {
    std::vector<ExpressionFound> found;
    try {
      found = pages_.found_on(kind, page.body, page.content_type, page.address);
    } catch (const Error& error) {
      out_ << "  the page cannot be read: " << error.what() << '\n';
      return false;
    }
    bool whole = true;
    for (const ExpressionFound& expression : found) {
      out_ << "  " << expression.key << " = " << expression.expression << '\n';
      if (expression.found.empty()) {
        const bool optional = expression.key.ends_with("next_page");
        out_ << "    found nothing" << (optional ? " (no next page)" : "") << '\n';
        whole = whole && optional;
        continue;
      }
      out_ << "    " << expression.found.size() << " found:";
      for (std::size_t i = 0; i < expression.found.size() && i < entries_shown; ++i) {
        out_ << (i == 0 ? " " : " | ") << shown(expression.found[i], characters_shown);
      }
      out_ << (expression.found.size() > entries_shown ? " | …" : "") << '\n';
    }
    if (!whole) out_ << "  an expression above found nothing on " << page.address << '\n';
    return whole;
  }

  // `read` of the page, or nothing after saying why it failed.
  template <typename Read>
  auto read(Read read) -> std::optional<decltype(read())> {
    try {
      return read();
    } catch (const Error& error) {
      out_ << "  " << error.what() << '\n';
      return std::nullopt;
    }
  }

 private:
  BiQuGe& site_;
  const ChannelPages& pages_;
  std::ostream& out_;
};

// The chapter list at `book_url` (through the page [list] address names,
// when it names one) and its first chapter.
bool check_book(Check& check, const ChannelPages& pages, const std::string& book_name,
                const std::string& book_url, std::ostream& out) {
  out << "chapter list of " << printable_text(book_name) << ":\n";
  std::string list_address = book_url;
  if (!pages.channel().list.address.empty()) {
    const std::optional<Page> book = check.fetch(list_address, std::nullopt);
    if (!book) return false;
    const auto found = check.read(
        [&] { return pages.list_address(book->body, book->content_type, book->address); });
    if (!found) return false;
    out << "  [list] address = " << pages.channel().list.address << '\n';
    if (found->empty()) {
      out << "    found nothing on " << book->address << '\n';
      return false;
    }
    out << "    found " << *found << '\n';
    list_address = *found;
  }
  const std::optional<Page> list = check.fetch(list_address, std::nullopt);
  if (!list || !check.show("list", *list)) return false;
  auto list_page = check.read(
      [&] { return pages.list_page(list->body, list->content_type, list->address); });
  if (!list_page) return false;
  say_skipped(out, list_page->skipped_links);
  if (!pages.channel().list.reverse && numbers_descend(list_page->chapters)) {
    out << "  the numbers in the chapter names go down: if the site lists the newest chapter "
           "first, set [list] reverse = true\n";
  }
  put_in_reading_order(list_page->chapters, pages.channel().list.reverse);
  if (list_page->chapters.empty()) {
    out << "  no chapter on " << list->address << '\n';
    return false;
  }
  const ChapterLink& first = list_page->chapters.front();
  const std::string chapter_name = printable_text(first.chapter_name);
  out << "  first chapter: " << chapter_name << ", " << printable_text(first.chapter_url) << '\n';

  out << "chapter " << chapter_name << ":\n";
  const std::optional<Page> chapter = check.fetch(first.chapter_url, std::nullopt);
  if (!chapter || !check.show("chapter", *chapter)) return false;
  const auto chapter_page = check.read(
      [&] { return pages.chapter_page(chapter->body, chapter->content_type, chapter->address); });
  if (!chapter_page) return false;
  out << "  " << chapter_page->paragraphs.size() << " paragraphs, the lines to drop left out\n";

  out << "every expression found what it needs\n";
  return true;
}

}  // namespace

bool check_channel_at(const Channel& channel, const std::string& book_url, std::ostream& out,
                      const Limits& limits) {
  BiQuGe site(channel, limits);
  const std::shared_ptr<const ChannelPages> pages =
      site.pages ? site.pages : std::make_shared<const ChannelPages>(channel);
  Check check(site, *pages, out);
  return check_book(check, *pages, book_url, book_url, out);
}

bool check_channel(const Channel& channel, const std::string& title, std::ostream& out,
                   const Limits& limits) {
  BiQuGe site(channel, limits);
  // The built-in site's scraper reads with its compiled readers; its
  // channel's expressions are read here all the same.
  const std::shared_ptr<const ChannelPages> pages =
      site.pages ? site.pages : std::make_shared<const ChannelPages>(channel);
  Check check(site, *pages, out);

  out << "search for " << title << ":\n";
  SearchRequest request;
  try {
    request = search_request(channel, title);
  } catch (const Error& error) {
    out << "  " << error.what() << '\n';
    return false;
  }
  const std::optional<Page> search = check.fetch(request.address, request.form);
  if (!search) return false;
  // A search sent on to another page may have been answered with the book's own.
  const bool sent_on = search->address.substr(0, search->address.find('?')) !=
                       request.address.substr(0, request.address.find('?'));
  if (!check.show("search", *search) && !sent_on) return false;
  std::size_t skipped = 0;
  const auto hits = check.read([&] {
    return pages->search_answer(search->body, search->content_type, search->address,
                                request.address, &skipped);
  });
  if (!hits) return false;
  say_skipped(out, skipped);
  if (hits->empty()) {
    out << "  no book found for " << title << "; try a title the site has\n";
    return false;
  }
  const std::string book_name = printable_text(hits->front().book_name);
  out << "  first hit: " << book_name << ", " << printable_text(hits->front().book_url) << '\n';
  return check_book(check, *pages, hits->front().book_name, hits->front().book_url, out);
}

}  // namespace bookspider
