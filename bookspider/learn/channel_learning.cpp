#include "bookspider/learn/channel_learning.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "bookspider/error.h"
#include "bookspider/learn/list_learning.h"
#include "bookspider/learn/page_nodes.h"
#include "bookspider/learn/repeated_lines.h"
#include "bookspider/learn/text_learning.h"
#include "bookspider/net/addresses.h"
#include "bookspider/channel/channel_pages.h"
#include "bookspider/store/earlier_chapters.h"

namespace bookspider {
namespace {

std::string root_of(const std::string& address) {
  const bool secure = address.starts_with("https://");
  if (!secure && !address.starts_with("http://")) {
    throw Error(address + " is no http:// or https:// address");
  }
  const std::string host = address_host(address);
  if (host.empty()) throw Error(address + " names no host");
  return (secure ? "https://" : "http://") + host + "/";
}

// Fetches a page and reads it as a tree; nothing, after saying why in
// `book.undecided`, for a page the site did not give or that is no HTML.
std::optional<std::pair<FetchedPage, PageNodes>> read_page(const PageFetch& fetch,
                                                           const std::string& address,
                                                           LearnedBook& book) {
  FetchedPage page = fetch(address);
  if (page.address.empty()) page.address = address;
  if (page.status != 200) {
    book.undecided.push_back(address + ": the site answered " + std::to_string(page.status) +
                             ", not the page");
    return std::nullopt;
  }
  try {
    PageNodes nodes(page.body, page.content_type, page.address);
    return std::pair{std::move(page), std::move(nodes)};
  } catch (const Error& error) {
    book.undecided.push_back(error.what());
    return std::nullopt;
  }
}

// The first address `expression` finds on `page`, resolved; empty when none.
std::string first_address(const PageNodes& page, const std::string& expression) {
  for (xmlNode* node : page.select(expression)) {
    try {
      return resolve_address(page.address(), text_under(node, 2000));
    } catch (const Error&) {
      return {};
    }
  }
  return {};
}

// Where a chapter page read in learning has its text: the heaviest block's
// expression (empty when too deep to locate), its form and its weight.
struct PageText {
  std::string block;
  bool paragraphs = false;
  std::size_t weight = 0;
  // The place found to hold this page's short text, once it was: the page
  // is not parsed again for it.
  std::string short_at;
  // Why no block stands out on the page (two alike); it then fits only as
  // a short chapter's.
  std::string unclear;
};

// One chapter as learning read it: its pages, first first, and their text.
struct ChapterPages {
  std::string name;
  std::vector<FetchedPage> pages;
  std::vector<PageText> texts;
};

// Whether `page`, whose heaviest block is not at `container` (or that has
// two alike), is a short chapter's: it holds less than half the text of the
// page with the most, and `container` is one block there holding text in
// the same form. A page whose text has moved elsewhere holds as much as the
// others, or leaves the place empty.
bool holds_short_text(const FetchedPage& page, PageText& text, const std::string& container,
                      const PageText& most) {
  if (!text.short_at.empty() && text.short_at == container) return true;
  if (text.weight * 2 >= most.weight) return false;
  try {
    const PageNodes nodes(page.body, page.content_type, page.address);
    const std::vector<xmlNode*> found = nodes.select(container);
    if (found.size() != 1) return false;
    const TextBlock own = weigh_block(found.front());
    if (own.weight == 0 || own.paragraphs != most.paragraphs) return false;
    text.short_at = container;
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Where the chapter pages read so far have their text: where the page with
// the most text, of those where one block stands out, has it. A short
// chapter (a note from the author) may hold less than the site's footer, or
// about as much; it is read at that place as long as the place holds its
// text. Nothing yet while no page read shows a block that stands out.
struct TextPlace {
  const PageText* most = nullptr;
  const FetchedPage* page = nullptr;
  std::string undecided;  // why a page does not fit; empty when all do
};

TextPlace place_of_text(std::vector<ChapterPages*> read) {
  TextPlace place;
  for (const ChapterPages* chapter : read) {
    for (std::size_t i = 0; i < chapter->pages.size(); ++i) {
      if (chapter->texts[i].unclear.empty() &&
          (!place.most || chapter->texts[i].weight > place.most->weight)) {
        place.most = &chapter->texts[i];
        place.page = &chapter->pages[i];
      }
    }
  }
  if (!place.most) return place;
  const std::string& container = place.most->block;
  if (container.empty()) {
    place.undecided =
        place.page->address + ": the chapter text lies too deep in the page to be found again";
    return place;
  }
  for (ChapterPages* chapter : read) {
    for (std::size_t i = 0; i < chapter->pages.size(); ++i) {
      PageText& text = chapter->texts[i];
      if ((text.unclear.empty() && text.block == container &&
           text.paragraphs == place.most->paragraphs) ||
          holds_short_text(chapter->pages[i], text, container, *place.most)) {
        continue;
      }
      if (!text.unclear.empty()) {
        place.undecided = text.unclear;
        return place;
      }
      const bool first_has_most = place.page == &read.front()->pages.front();
      place.undecided =
          chapter->pages[i].address + ": the chapter text is not where " +
          (first_has_most ? "the first chapter had it"
                          : "the chapter with the most text, " + place.page->address + ", had it") +
          " (" + container + ")";
      return place;
    }
  }
  return place;
}

}  // namespace

LearnedBook learn_channel(const std::string& book_url, const PageFetch& fetch) {
  LearnedBook book;
  Channel& channel = book.channel;
  channel.name = std::string(learned_channel_name);
  channel.root = root_of(book_url);
  channel.learned = true;

  // The list, and whether its next page leads on to more of it.
  auto first = read_page(fetch, book_url, book);
  if (!first) return book;
  const PageNodes& list_nodes = first->second;
  book.charset = list_nodes.charset();
  book.page = first->first;
  ListFinding finding = learn_list(list_nodes);
  if (!finding.undecided.empty()) {
    book.undecided.push_back(std::move(finding.undecided));
    return book;
  }
  LearnedList& list = finding.list;
  book.book_name = list.book_name;
  book.author = list.author;
  channel.list.links = list.links;
  channel.list.names = list.names;
  channel.list.reverse = list.newest_first;
  book.notes.push_back("the list: " + std::to_string(list.chapters.size()) +
                       " chapters on its first page, " + list_nodes.address());
  if (!list.next_page.empty()) {
    std::unordered_set<std::string> known;
    for (const ChapterLink& chapter : list.chapters) known.insert(chapter.chapter_url);
    std::unordered_set<std::string> read{std::string(address_path(list_nodes.address()))};
    std::string next = first_address(list_nodes, list.next_page);
    bool leads_on = false;
    for (std::size_t pages = 0; !next.empty() && pages < list_pages_learned_from &&
                                read.insert(std::string(address_path(next))).second;
         ++pages) {
      auto page = read_page(fetch, next, book);
      if (!page) return book;
      std::size_t added = 0;
      for (xmlNode* href : page->second.select(list.links)) {
        try {
          added += known.insert(resolve_address(page->second.address(), text_under(href, 2000))).second;
        } catch (const Error&) {
        }
      }
      if (added == 0) break;
      leads_on = true;
      next = first_address(page->second, list.next_page);
    }
    if (leads_on) {
      channel.list.next_page = list.next_page;
      book.notes.push_back("the list runs over several pages: next_page found on its first page");
    }
  }
  if (list.newest_first) book.notes.push_back("the list's numbers go down: it is read backwards");

  // Some sites write their hrefs to be put after the root ("book/1.html"
  // on the page book/index.html), where a browser would read them against
  // the page: when the first chapter is not where the page says, it is
  // asked for there once.
  // The page asked for is kept for the chapters' reading below.
  std::optional<std::pair<std::string, FetchedPage>> kept;
  if (!list.chapters.empty()) {
    const std::string appended = channel.root + list.hrefs.front();
    const std::string address = list.chapters.front().chapter_url;
    const FetchedPage& probe = kept.emplace(address, fetch(address)).second;
    if (probe.status != 200 && appended != address) {
      FetchedPage again = fetch(appended);
      if (again.status == 200) {
        channel.list.join = LinkJoin::append;
        for (std::size_t i = 0; i < list.chapters.size(); ++i) {
          list.chapters[i].chapter_url = channel.root + list.hrefs[i];
        }
        book.notes.push_back("the list's hrefs are put after the root, not read against the page");
        kept.emplace(appended, std::move(again));
      }
    }
  }

  const PageFetch fetch_chapter = [&](const std::string& address) {
    if (kept && kept->first == address) {
      FetchedPage page = std::move(kept->second);
      kept.reset();
      return page;
    }
    return fetch(address);
  };

  // The first chapters: where their text, title and next page are.
  std::vector<ChapterPages> chapters;
  std::vector<ChapterLink> learned_from = list.chapters;
  if (list.newest_first) std::reverse(learned_from.begin(), learned_from.end());
  if (learned_from.size() > chapters_learned_from) learned_from.resize(chapters_learned_from);
  for (const ChapterLink& link : learned_from) {
    ChapterPages chapter{link.chapter_name, {}, {}};
    const std::string chapter_path(address_path(link.chapter_url));
    std::string address = link.chapter_url;
    while (!address.empty() && chapter.pages.size() < chapter_pages_learned_from) {
      auto page = read_page(fetch_chapter, address, book);
      if (!page) return book;
      const PageNodes& nodes = page->second;
      const TextFinding text = find_text_block(nodes);
      if (!text.block && text.heaviest == 0) {
        book.undecided.push_back(text.undecided);
        return book;
      }
      if (channel.chapter.title.empty()) {
        xmlNode* heading = find_heading(nodes, link.chapter_name);
        if (!heading) {
          book.undecided.push_back(nodes.address() + ": no heading (h1, h2, h3) names the chapter " +
                                   link.chapter_name);
          return book;
        }
        channel.chapter.title = title_expression(nodes, heading);
        if (channel.chapter.title.empty()) {
          book.undecided.push_back(nodes.address() + ": the chapter's heading lies too deep in the page");
          return book;
        }
      }
      PageText found{{}, false, text.heaviest, {}, text.undecided};
      if (text.block) {
        found = {nodes.locate(text.block->node), text.block->paragraphs, text.block->weight, {}, {}};
      }
      chapter.texts.push_back(std::move(found));
      address.clear();
      if (const auto next = next_page_link(nodes, chapter_path)) {
        if (channel.chapter.next_page.empty()) {
          channel.chapter.next_page = next->expression;
          book.notes.push_back("a chapter runs over several pages: next_page found on " +
                               nodes.address());
        }
        if (first_address(nodes, channel.chapter.next_page) == next->address) address = next->address;
      }
      chapter.pages.push_back(std::move(page->first));
      std::vector<ChapterPages*> read;
      for (ChapterPages& done : chapters) read.push_back(&done);
      read.push_back(&chapter);
      if (std::string undecided = place_of_text(read).undecided; !undecided.empty()) {
        book.undecided.push_back(std::move(undecided));
        return book;
      }
    }
    chapters.push_back(std::move(chapter));
  }
  if (chapters.empty()) {
    book.undecided.push_back(list_nodes.address() + ": the list holds no chapter");
    return book;
  }

  std::vector<ChapterPages*> read;
  for (ChapterPages& chapter : chapters) read.push_back(&chapter);
  const TextPlace place = place_of_text(read);
  if (!place.most) {
    // No page read shows where its text is.
    book.undecided.push_back(chapters.front().texts.front().unclear);
    return book;
  }
  channel.chapter.paragraphs =
      paragraphs_expression(place.most->block, TextBlock{nullptr, place.most->paragraphs, 0});
  book.notes.push_back(std::string("the text: ") +
                       (place.most->paragraphs ? "one <p> a paragraph" : "lines between <br>") +
                       " in " + place.most->block + ", on " + place.page->address);

  // The site's own lines, as the channel reads the text; then every page
  // read again as the channel reads it.
  try {
    std::vector<std::vector<std::string>> lines;
    {
      const ChannelPages reading(channel);
      for (const ChapterPages& chapter : chapters) {
        std::vector<std::string>& mine = lines.emplace_back();
        for (const FetchedPage& page : chapter.pages) {
          ChapterPage read = reading.chapter_page(page.body, page.content_type, page.address);
          mine.insert(mine.end(), read.paragraphs.begin(), read.paragraphs.end());
        }
      }
    }
    for (const std::string& line : repeated_lines(lines)) {
      channel.drop_lines.push_back(exact_line_pattern(line));
    }
    if (!channel.drop_lines.empty()) {
      book.notes.push_back("lines to drop: " + std::to_string(channel.drop_lines.size()) +
                           " lines come in several of the first " +
                           std::to_string(chapters.size()) + " chapters");
    }
    const ChannelPages reading(channel);
    const ListPage read_list = reading.list_page(first->first.body, first->first.content_type,
                                                 first->first.address);
    if (read_list.chapters != list.chapters) {
      book.undecided.push_back(list_nodes.address() +
                               ": the learned list expressions find another list than was learned");
      return book;
    }
    for (const ChapterPages& chapter : chapters) {
      for (const FetchedPage& page : chapter.pages) {
        const ChapterPage read = reading.chapter_page(page.body, page.content_type, page.address);
        if (read.title.empty()) {
          book.undecided.push_back(page.address + ": the learned title expression finds no title");
          return book;
        }
      }
    }
  } catch (const Error& error) {
    book.undecided.push_back(std::string("the learned expressions do not read a page learned from: ") +
                             error.what());
  }
  return book;
}

}  // namespace bookspider
