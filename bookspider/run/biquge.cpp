#include "bookspider/run/biquge.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "bookspider/run/chapter_download.h"
#include "bookspider/run/chapter_order.h"
#include "bookspider/run/search_request.h"
#include "bookspider/net/addresses.h"
#include "bookspider/net/form_encoding.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/pages/chapter_list_page.h"
#include "bookspider/pages/image_type.h"
#include "bookspider/pages/search_page.h"
#include "bookspider/store/earlier_chapters.h"

namespace bookspider {
namespace {

// The site's root address, fixed at build time (CMake cache variable BOOKSPIDER_BASE_URL).
constexpr std::string_view default_base_url = BOOKSPIDER_BASE_URL;

// A list runs over this many pages at most.
constexpr std::size_t max_list_pages = 1000;
// A cover is a picture of a few hundred KB; anything larger is not one.
constexpr std::size_t max_cover_bytes = std::size_t{8} << 20;
// A list page the site answers with a refusal page is asked for again this
// often, after 1, 2, 4 … s.
constexpr int list_page_refusals = 6;

std::vector<std::string> site_roots(const Channel& channel) {
  std::vector<std::string> roots{channel.root};
  roots.insert(roots.end(), channel.mirrors.begin(), channel.mirrors.end());
  return roots;
}

std::shared_ptr<const ChannelPages> pages_of(const Channel& channel) {
  if (channel.built_in) return nullptr;
  return std::make_shared<const ChannelPages>(channel);
}

// Reads the page `ask` fetches with `read`. A site may answer a visitor
// without its cookie with a page that gives one and asks to come again
// ("请刷新"): an answer that set a new cookie and is the channel's refusal
// page, or a page where `found` says the channel's expressions found
// nothing, is asked for once more, with the cookie. A search turned away as
// too soon is not: asked again at once, it would only be turned away again.
template <typename Ask, typename Read, typename Found>
auto read_with_cookie(const HttpSession& session, const Ask& ask, const Read& read,
                      const Found& found) {
  const std::string body = ask();
  if (!session.last_set_new_cookie()) return read(body);
  try {
    auto page = read(body);
    if (found(page)) return page;
  } catch (const SearchTooSoon&) {
    throw;
  } catch (const SoftRefusal&) {
  }
  return read(ask());
}

std::string seconds_text(std::chrono::milliseconds wait) {
  return std::to_string((wait.count() + 999) / 1000) + " s";
}

}  // namespace

BiQuGe::BiQuGe() : BiQuGe(std::string(default_base_url)) {}

BiQuGe::BiQuGe(std::string base_url, Limits limits)
    : channel_name_(built_in_channel("").name), base_url(std::move(base_url)), limits(limits),
      session(this->limits) {
  check_memory_limits(this->limits);  // before a run could wait on them
}

BiQuGe::BiQuGe(const Channel& channel, Limits limits)
    : channel_name_(channel.name), base_url(channel.root), pages(pages_of(channel)),
      limits(limits), session(this->limits) {
  check_memory_limits(this->limits);
  if (pages) session.use_site(channel.headers, channel.requests_per_second, site_roots(channel));
}

const std::string& BiQuGe::channel_name() const { return channel_name_; }

std::vector<BookRecord> BiQuGe::search_book(const std::string& searchkey,
                                            std::chrono::steady_clock::time_point give_up) {
  std::chrono::seconds asked{0};  // what the refusal page named; 0: nothing
  std::chrono::milliseconds wait{0};
  try {
    return search_once(searchkey);
  } catch (const SoftRefusal& refusal) {
    if (const auto* too_soon = dynamic_cast<const SearchTooSoon*>(&refusal)) {
      asked = too_soon->asked();
    }
    wait = asked > asked.zero()
               ? std::min<std::chrono::milliseconds>(asked, limits.longest_site_wait)
               : first_unnamed_wait;
    if (std::chrono::steady_clock::now() + wait > give_up) {
      throw Error(std::string(refusal.what()) + "; it asks to wait " +
                      seconds_text(asked > asked.zero() ? asked : wait) +
                      " before searching again, longer than this search may wait",
                  "稍后再搜索 (search again later)");
    }
  }
  session.wait_for(wait);  // told through the wait callback, and as stoppable
  try {
    return search_once(searchkey);
  } catch (const SoftRefusal& again) {
    std::string waited = "a wait of " + seconds_text(wait);
    if (asked > wait) {
      waited += " (it asked for " + seconds_text(asked) + ")";
    } else if (asked > asked.zero()) {
      waited = "the " + seconds_text(asked) + " it asked to wait";
    }
    throw Error(std::string(again.what()) + "; the site refused the search again after " + waited,
                "稍后再搜索 (search again later)");
  }
}

std::vector<BookRecord> BiQuGe::search_once(const std::string& searchkey) {
  if (!pages) {
    const std::string address = base_url + std::string(search_path);
    const std::string body =
        session.post_form(address, encode_form_field("searchkey", searchkey));
    refuse_if_search_too_soon(body, address);
    return search_hits(body, address);
  }
  const SearchRequest request = search_request(pages->channel(), searchkey);
  const std::string* form = request.form ? &*request.form : nullptr;
  return read_with_cookie(
      session, [&] { return fetch_from_site(request.address, form); },
      [&](const std::string& body) {
        return pages->search_answer(
            body, session.last_content_type(),
            session.last_url().empty() ? request.address : session.last_url(), request.address);
      },
      [](const std::vector<BookRecord>& hits) { return !hits.empty(); });
}

std::string BiQuGe::fetch_from_site(const std::string& address, const std::string* form) {
  const Channel& channel = pages->channel();
  std::vector<std::string> roots{channel.root};
  roots.insert(roots.end(), channel.mirrors.begin(), channel.mirrors.end());
  for (std::size_t i = 0;; ++i) {
    std::string tried = address;
    if (i > 0 && address.starts_with(channel.root)) {
      tried = roots[i] + address.substr(channel.root.size());
    }
    try {
      return form ? session.post_form(tried, *form) : session.get(tried);
    } catch (const Error&) {
      // Only a site that cannot be reached is asked at its next address.
      if (i + 1 == roots.size() || !address.starts_with(channel.root)) throw;
    }
  }
}

std::vector<ChapterLink> BiQuGe::get_chapter_list(const std::string& book_url) {
  if (!pages) {
    std::vector<ChapterLink> chapters = chapter_links(session.get(book_url), base_url, book_url);
    ListBound bound(limits, book_url);
    bound.add(chapters);
    return chapters;
  }
  return channel_chapter_list(book_url);
}

// A page of the list answered 200. One that fails is asked again as a failed
// chapter is, after first_retry_delay and then twice as long each time,
// retry_passes times; a list with a page missing would lose the chapters it
// lists, so then the whole list fails.
std::string BiQuGe::list_page_body(const std::string& address) {
  auto delay = limits.first_retry_delay;
  for (int attempt = 0;; ++attempt) {
    std::string failure;
    try {
      std::string body = session.get(address);
      if (session.last_status() == 200) return body;
      failure = "status " + std::to_string(session.last_status());
    } catch (const Error& error) {
      failure = error.what();
    }
    if (attempt >= limits.retry_passes) {
      throw Error("GET " + address + " (" + failure +
                  "): the chapter list could not be read; nothing was downloaded");
    }
    session.wait_for(delay);  // as stoppable as any wait for the site
    delay *= 2;
  }
}

// Page by page, each address once, while a page names a next one. Of each
// page only its links are kept: its body and tree go before the next is asked.
std::vector<ChapterLink> BiQuGe::channel_chapter_list(const std::string& book_url) {
  std::vector<ChapterLink> chapters;
  ListBound bound(limits, book_url);
  cover_address_.clear();
  std::unordered_set<std::string> read;
  std::string address = book_url;
  if (!pages->channel().list.address.empty()) {
    // The book's page names the list's: the list starts there.
    address = read_with_cookie(
        session, [&] { return session.get(book_url); },
        [&](const std::string& body) {
          return pages->list_address(body, session.last_content_type(), book_url);
        },
        [](const std::string& found) { return !found.empty(); });
    if (address.empty()) throw Error(book_url + ": the book's page names no chapter list");
  }
  while (!address.empty() && read.size() < max_list_pages &&
         read.emplace(address_path(address)).second) {
    ListPage page;
    for (int refusal = 0;; ++refusal) {
      try {
        page = read_with_cookie(
            session, [&] { return list_page_body(address); },
            [&](const std::string& body) {
              return pages->list_page(body, session.last_content_type(), address);
            },
            [](const ListPage& found) { return !found.chapters.empty(); });
        break;
      } catch (const SoftRefusal&) {
        if (refusal + 1 == list_page_refusals) throw;
      }
      // The same wait as for a 429 that names none, and as stoppable.
      session.wait_for(std::chrono::seconds(1 << refusal));
    }
    bound.add(page.chapters);
    chapters.insert(chapters.end(), std::make_move_iterator(page.chapters.begin()),
                    std::make_move_iterator(page.chapters.end()));
    if (read.size() == 1) {
      cover_address_ = std::move(page.cover);
      list_ip_ = session.last_ip();
    }
    address = std::move(page.next_page);
  }
  put_in_reading_order(chapters, pages->channel().list.reverse);
  return chapters;
}

std::optional<BookCover> BiQuGe::fetch_cover() {
  if (cover_address_.empty()) return std::nullopt;
  try {
    // A site whose pages come from a public address has no cover on this
    // machine or in the reader's network: an address that leads there is a
    // page's way in, and is not asked.
    const bool site_is_private = list_ip_.empty() || is_private_address(list_ip_);
    std::string image =
        site_is_private ? session.get(cover_address_) : session.get_unless_private(cover_address_);
    std::string type = image_media_type(image);
    if (session.last_status() == 200 && !type.empty() && image.size() <= max_cover_bytes) {
      return BookCover{std::move(image), std::move(type)};
    }
    errors.get() << "warning: the cover " << cover_address_ << " (status "
                 << session.last_status() << ") is not an image an EPUB can show; "
                 << "the book has none" << std::endl;
  } catch (const std::exception& error) {
    errors.get() << "warning: the cover could not be fetched (" << error.what()
                 << "); the book has none" << std::endl;
  }
  return std::nullopt;
}

}  // namespace bookspider
