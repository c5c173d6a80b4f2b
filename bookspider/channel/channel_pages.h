#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/error.h"
#include "bookspider/records.h"

namespace bookspider {

// The pages of a site described by a channel, read with the channel's XPath
// expressions over libxml2's tree of the page. Bodies come in as the site
// sent them: each is decoded first (page_charset, decode_to_utf8), and
// invalid bytes are an Error as for invalid UTF-8.

// A 200 page that is not what was asked for: it holds one of the channel's
// refusal phrases, or lacks what the channel says a chapter page holds.
class SoftRefusal : public Error {
 public:
  using Error::Error;
};

// The soft refusal of a page that holds one of the channel's refusal phrases.
class RefusalPhrase : public SoftRefusal {
 public:
  using SoftRefusal::SoftRefusal;
};

// The refusal of a search that came too soon after the one before
// (search_interval_asked): the page names how long to wait, or names none.
class SearchTooSoon : public RefusalPhrase {
 public:
  SearchTooSoon(const std::string& what, std::chrono::seconds asked)
      : RefusalPhrase(what), asked_(asked) {}
  // The wait the page asked for; 0 s when it named none.
  std::chrono::seconds asked() const { return asked_; }

 private:
  std::chrono::seconds asked_;
};

// Throws SearchTooSoon when the search's answer `text` (from `page_url`)
// says the search came too soon after another.
void refuse_if_search_too_soon(std::string_view text, const std::string& page_url);

// An expression or pattern of the channel that went past its bounds on a
// page (ExpressionGaveUp, PatternGaveUp): the channel file needs mending,
// not the page. The message names the key ("[list] links: ...", "drop_lines: ...").
class ChannelGaveUp : public Error {
 public:
  using Error::Error;
};

struct ListPage {
  std::vector<ChapterLink> chapters;
  std::string next_page;  // the list's next page as found, resolved; empty: none
  std::string cover;      // the cover image's address as found, resolved; empty: none
  std::size_t skipped_links = 0;  // links to no http or https address, left out
};

struct ChapterPage {
  std::string title;
  std::vector<std::string> paragraphs;  // trimmed, none empty, lines to drop left out
  std::string next_page;  // as found, resolved; empty: none
};

// What one expression found on a page, for a reader trying a channel.
struct ExpressionFound {
  std::string key;  // "[search] names"
  std::string expression;
  std::vector<std::string> found;
};

// A channel made ready to read pages: its expressions and patterns compiled
// once. Its reading functions may be called from several threads at once.
class ChannelPages {
 public:
  // Throws Error for an expression or pattern that does not compile
  // (read_channel has checked them already).
  explicit ChannelPages(Channel channel);
  ~ChannelPages();
  ChannelPages(const ChannelPages&) = delete;
  ChannelPages& operator=(const ChannelPages&) = delete;

  const Channel& channel() const { return channel_; }

  // The hits of a search result page at `page_url`, links resolved against
  // it. Throws Error for a column with fewer entries than links, as the
  // built-in search does; SoftRefusal for a refusal page. A link to no http
  // or https address (javascript:, say) is left out with its row, and
  // counted in `skipped_links` when given. A page that says the search came
  // too soon throws SearchTooSoon.
  std::vector<BookRecord> search_hits(std::string_view body, std::string_view content_type,
                                      const std::string& page_url,
                                      std::size_t* skipped_links = nullptr) const;
  // The hits of the page a search for `asked` was answered with, at
  // `page_url`: search_hits, or, when the site sent the search on to a page
  // of another address where the search's expressions find no hit (the
  // book's own page, when one book matches), that book as the one hit.
  std::vector<BookRecord> search_answer(std::string_view body, std::string_view content_type,
                                        const std::string& page_url, const std::string& asked,
                                        std::size_t* skipped_links = nullptr) const;
  // One page of a chapter list at `page_url`; links to no http or https
  // address are left out with their names, and counted.
  ListPage list_page(std::string_view body, std::string_view content_type,
                     const std::string& page_url) const;
  // One page of a chapter at `page_url`. Throws SoftRefusal for a refusal
  // phrase, no title or no paragraph; Error for bytes invalid in the page's charset.
  ChapterPage chapter_page(std::string_view body, std::string_view content_type,
                           const std::string& page_url) const;

  // The address of the list's first page on the book's page at `page_url`,
  // resolved; empty when the channel names none or the page has none.
  std::string list_address(std::string_view body, std::string_view content_type,
                           const std::string& page_url) const;

  // What each expression of one kind of page finds on `body`, refusal or
  // not: "search", "list" or "chapter".
  std::vector<ExpressionFound> found_on(std::string_view kind, std::string_view body,
                                        std::string_view content_type,
                                        const std::string& page_url) const;

  // The channel's lines to drop left out of `paragraphs`. Throws ChannelGaveUp
  // for a pattern past its bounds (so do the reading functions for an expression).
  void drop_lines(std::vector<std::string>& paragraphs) const;

 private:
  struct Compiled;
  Channel channel_;
  std::unique_ptr<const Compiled> compiled_;
};

}  // namespace bookspider
