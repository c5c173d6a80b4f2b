/*
 * Runs one arbitrary input through a piece of the library and throws std::logic_error when a
 * property does not hold. The page checks compare the library's callback readings with reference
 * readings made from a tree. The folder name, form, channel file and charset checks test
 * properties of the result, some by feeding it back in. The two learning checks cut the input at
 * NUL bytes into pages, serve these through a fetch callback instead of a network, and then write
 * what was learned to a channel file and read it again. No check keeps state between calls, so an
 * input gives the same result alone as in a long run.
 */
#include "harnesses.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/learn/channel_learning.h"
#include "bookspider/learn/learned_channel_file.h"
#include "bookspider/learn/search_learning.h"
#include "bookspider/pages/charset.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/error.h"
#include "bookspider/net/form_encoding.h"
#include "bookspider/pages/chapter_list_page.h"
#include "bookspider/pages/search_page.h"
#include "bookspider/pages/utf8.h"
#include "page_reading_reference.h"

namespace fuzzing {
namespace {

// std::logic_error marks a broken property: the fuzzer's entry point aborts on it and the replay
// test reports it. The library's own errors must be caught before they get that far wherever a
// refusal is allowed.
void require(bool holds, const std::string& what) {
  if (!holds) throw std::logic_error(what);
}

// Turns the exception of check_utf8 into an answer; an exception of any type but bookspider::Error
// passes through.
bool valid_utf8(std::string_view text) {
  try {
    bookspider::check_utf8(text, "input");
    return true;
  } catch (const bookspider::Error&) {
    return false;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lowercase digits are not what the encoder writes
}

// Undoes form encoding strictly, so that a malformed escape fails instead of passing through as
// text. "%E4" becomes the byte 14 * 16 + 4 = 228.
std::string form_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // The length test must come first: it keeps the two digit reads inside the text, so "%4" at
      // the end fails here without reading past it.
      require(i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0,
              "a '%' not followed by two uppercase hex digits");
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void chapter_page(std::string_view input) {
  constexpr const char* url = "http://127.0.0.1/1.html";
  // Gives a size from 1 to 97, never 0: a first byte of 200 leaves 200 % 97 = 6 and so pieces of
  // 7. The cast keeps bytes above 127 from giving a negative remainder. The byte remains part of
  // the page, unlike in charset().
  const std::size_t piece = input.empty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 97;
  const std::string want = testsite::outcome([&] { return testsite::chapter_text_by_tree(input, url); });
  const std::string whole =
      testsite::outcome([&] { return testsite::chapter_text_by_stream(input, url, {0}); });
  require(whole == want, "whole page: callbacks gave\n" + whole + "\ntree gave\n" + want);
  const std::string cut =
      testsite::outcome([&] { return testsite::chapter_text_by_stream(input, url, {piece}); });
  require(cut == want, "pieces of " + std::to_string(piece) + ": callbacks gave\n" + cut +
                           "\ntree gave\n" + want);
}

// Reads the same bytes as both kinds of page, so one input serves two comparisons; a mismatch in
// the chapter list ends the check before the search page is read.
void list_pages(std::string_view input) {
  using testsite::listed;
  using testsite::outcome;
  const std::string root = "http://127.0.0.1:1/";
  const std::string want =
      outcome([&] { return listed(testsite::chapter_links_by_tree(input, root, "list")); });
  const std::string got =
      outcome([&] { return listed(bookspider::chapter_links(input, root, "list")); });
  require(got == want, "chapter list: callbacks gave\n" + got + "\ntree gave\n" + want);
  const std::string want_hits =
      outcome([&] { return listed(testsite::search_hits_by_tree(input, "search")); });
  const std::string got_hits = outcome([&] { return listed(bookspider::search_hits(input, "search")); });
  require(got_hits == want_hits,
          "search page: callbacks gave\n" + got_hits + "\ntree gave\n" + want_hits);
}

void folder_name(std::string_view input) {
  const std::string name = bookspider::safe_folder_name(input);
  // Must stay ahead of the back() calls below, which need a name that is not empty.
  require(!name.empty() && name != "." && name != "..", "an empty or dot name");
  // The limit counts bytes, not characters: 66 Chinese characters of three bytes make 198 and fit,
  // while a 67th makes 201.
  require(name.size() <= 200, "a name over 200 bytes");
  for (const char c : name) {
    require(std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos &&
                static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
            "a reserved or control character in '" + name + "'");
  }
  require(name.back() != '.' && name.back() != ' ', "a trailing dot or space");
  // Guards against a cut inside a multi-byte character. Input that was invalid to begin with
  // promises nothing about the name's encoding.
  if (valid_utf8(input)) require(valid_utf8(name), "a valid name made invalid UTF-8");
  // A second pass must find nothing to do; a cut that left a new trailing dot or space, for
  // instance, would show up here.
  require(bookspider::safe_folder_name(name) == name, "a safe name changed again");
}

void form_field(std::string_view input) {
  // Without a NUL, find() gives npos and min() brings it down to the size, so the whole input is
  // the name and the value is empty. Later NULs belong to the value.
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string_view name = input.substr(0, split);
  const std::string_view value = split < input.size() ? input.substr(split + 1) : "";
  const std::string encoded = bookspider::encode_form_field(name, value);
  for (const char c : encoded) {
    require(std::isalnum(static_cast<unsigned char>(c)) ||
                std::string_view("-._~+%=").find(c) != std::string_view::npos,
            "a character that needs escaping: " + encoded);
  }
  // An '=' inside the name or value has to arrive escaped. That is what makes the first '=' found
  // below the true border between the two.
  require(std::count(encoded.begin(), encoded.end(), '=') == 1, "not exactly one '='");
  const std::size_t equals = encoded.find('=');
  require(form_decoded(encoded.substr(0, equals)) == name, "the name does not decode back");
  require(form_decoded(encoded.substr(equals + 1)) == value, "the value does not decode back");
}

void channel_file(std::string_view input) {
  bookspider::Channel channel;
  try {
    // A refusal passes as long as its message starts with the file name given here. Only
    // ChannelFileError counts as a refusal; anything else thrown leaves the check.
    channel = bookspider::read_channel(input, "fuzz.toml");
  } catch (const bookspider::ChannelFileError& error) {
    require(std::string_view(error.what()).starts_with("fuzz.toml"),
            "a refusal that does not name the file: " + std::string(error.what()));
    return;
  }
  require(!channel.name.empty() && !channel.root.empty(), "a channel read without name or root");
  const bookspider::ChannelPages pages(channel);  // throws should anything not compile
}

void charset(std::string_view input) {
  static constexpr const char* names[] = {"UTF-8", "GBK", "GB2312", "GB18030"};
  const char* name = input.empty() ? names[0] : names[static_cast<unsigned char>(input[0]) % 4];
  // The first byte only picks the charset and is dropped before decoding: 'B' is 66, 66 % 4 = 2,
  // so the rest is read as GB2312.
  const std::string_view bytes = input.empty() ? input : input.substr(1);
  require(!bookspider::page_charset("", bytes, bytes).empty(), "no charset found for a page");
  std::string text;
  try {
    text = bookspider::decode_to_utf8(bytes, name, "page");
  } catch (const bookspider::Error&) {
    return;
  }
  require(valid_utf8(text), std::string("decoding from ") + name + " gave invalid UTF-8");
  // Holds in both directions: bytes that decode to an empty text fail as well as text made out of
  // no bytes.
  require(bytes.empty() == text.empty(), "bytes decoded to nothing, or nothing to text");
}

void channel_learning(std::string_view input) {
  std::vector<std::string> pages;
  // Takes at most eight pages and ignores what follows the eighth NUL. Even an empty input yields
  // one empty page, so the remainder by pages.size() in the fetch never divides by zero.
  for (std::size_t from = 0; pages.size() < 8;) {
    const std::size_t nul = input.find('\0', from);
    pages.emplace_back(input.substr(from, nul == std::string_view::npos ? nul : nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  std::size_t requests = 0;
  const std::string book_url = "http://127.0.0.1:9/book/7/";
  const bookspider::PageFetch fetch = [&](const std::string& address) {
    require(address.starts_with("http://") || address.starts_with("https://"),
            "a request for " + address);
    bookspider::FetchedPage page;
    page.address = address;
    // Every other answer leaves the charset out of its header, so both a declared and an
    // undeclared charset are met.
    page.content_type = requests % 2 == 0 ? "text/html; charset=utf-8" : "text/html";
    // The pages are dealt out in turn and start over: with three pages the fourth request gets the
    // first again. Learning thus never runs out of answers, and the bound on requests below is
    // what must stop it.
    page.body = pages[requests % pages.size()];
    ++requests;
    return page;
  };
  const bookspider::LearnedBook book = bookspider::learn_channel(book_url, fetch);
  const std::size_t most = bookspider::most_learning_requests;
  require(requests <= most, std::to_string(requests) + " requests while learning");
  if (!book.learned()) {
    require(!book.undecided.front().empty(), "undecided without a reason");
    return;
  }
  const bookspider::ChannelPages compiled(book.channel);
  bookspider::Channel read;
  try {
    read = bookspider::read_channel(bookspider::learned_channel_file(book, book_url), "learned.toml");
  } catch (const bookspider::ChannelFileError& error) {
    // Here a refusal is a fault, since the library wrote the file itself, so it is turned into the
    // error type that the callers report.
    throw std::logic_error(std::string("the learned channel file does not read: ") + error.what());
  }
  // Fields are compared one by one, so a field added to the channel is checked only once it is
  // listed here.
  require(read.list.links == book.channel.list.links && read.list.names == book.channel.list.names &&
              read.list.next_page == book.channel.list.next_page &&
              read.list.reverse == book.channel.list.reverse &&
              read.list.join == book.channel.list.join &&
              read.chapter.title == book.channel.chapter.title &&
              read.chapter.paragraphs == book.channel.chapter.paragraphs &&
              read.chapter.next_page == book.channel.chapter.next_page &&
              read.drop_lines == book.channel.drop_lines,
          "the learned channel file reads back as another channel");
}

void search_learning(std::string_view input) {
  std::vector<std::string> pages;
  for (std::size_t from = 0; pages.size() < 3;) {
    const std::size_t nul = input.find('\0', from);
    pages.emplace_back(input.substr(from, nul == std::string_view::npos ? nul : nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  // Fills up with empty pages, so that pages[1] and pages[2] exist even for an input without a
  // NUL.
  pages.resize(3);
  const std::string book_url = "http://127.0.0.1:9/book/7/", root = "http://127.0.0.1:9/";
  // The book is filled in by hand, with fixed names, so that the input decides only the pages and
  // search learning runs without channel learning before it.
  bookspider::LearnedBook book;
  book.channel.name = "learned";
  book.channel.root = root;
  book.channel.learned = true;
  book.book_name = "青灯夜雨";
  book.author = "沈白";
  book.page = {pages[0], "text/html", book_url, 200};
  std::size_t requests = 0;
  bookspider::FetchedPage answered;  // the last page asked for: the search's answer
  const bookspider::FormFetch fetch = [&](const std::string& address,
                                          const std::optional<std::string>& form) {
    require(address.starts_with("http://") || address.starts_with("https://"),
            "a request for " + address);
    // The message only of a form there is: it is made before require() looks.
    if (form) require(form->find('{') == std::string::npos, "a form with its {keyword}: " + *form);
    ++requests;
    bookspider::FetchedPage page;
    page.address = address;
    page.content_type = "text/html";
    // Only the exact root address gets the home page; every other address, with or without a form,
    // gets the search's answer.
    page.body = address == root ? pages[1] : pages[2];
    answered = page;
    return page;
  };
  const bookspider::LearnedSearch learned = bookspider::learn_search(book, book_url, "青灯夜雨", fetch);
  require(requests <= 2, std::to_string(requests) + " requests while learning the search");
  if (!learned.found()) {
    require(!learned.undecided.empty(), "no search without a reason");
    return;
  }
  bookspider::Channel read;
  try {
    // Only the search was learned, so the list and chapter get fixed expressions to make a full
    // channel file; they are not compared afterwards.
    book.channel.list.links = book.channel.list.names = "//a/@href";
    book.channel.chapter.title = book.channel.chapter.paragraphs = "//p";
    read = bookspider::read_channel(
        bookspider::learned_channel_file(book, book_url, &learned, "青灯夜雨"), "learned.toml");
  } catch (const bookspider::ChannelFileError& error) {
    throw std::logic_error(std::string("the learned channel file does not read: ") + error.what());
  }
  const bookspider::SearchDescription& search = learned.search;
  require(read.search.method == search.method && read.search.address == search.address &&
              read.search.field == search.field && read.search.body == search.body &&
              read.search.charset == search.charset && read.search.links == search.links &&
              read.search.names == search.names &&
              read.search.latest_chapters == search.latest_chapters &&
              read.search.authors == search.authors && read.search.authors_drop == search.authors_drop,
          "the learned [search] reads back as another");
  // What was learned finds the book on the answer it was learned from.
  const std::vector<bookspider::BookRecord> hits = bookspider::ChannelPages(read).search_answer(
      answered.body, answered.content_type, answered.address, answered.address);
  // One hit with a book name is enough, whichever book it is; an empty list of hits makes any_of
  // false and fails.
  require(std::any_of(hits.begin(), hits.end(),
                      [](const bookspider::BookRecord& hit) { return !hit.book_name.empty(); }),
          "the learned [search] finds no book where it was learned");
}

}  // namespace fuzzing
