#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bookspider/channel/channel_pages.h"
#include "bookspider/records.h"

namespace bookspider {

// A chapter read over several pages is at most this long; a later page is
// not followed.
inline constexpr std::size_t max_chapter_pages = 50;

// A chapter that runs over several pages, as far as it has been read.
struct ChapterSoFar {
  std::string title;  // the first page's
  std::vector<std::string> paragraphs;
  std::vector<std::string> pages;  // the paths of the pages read, first first
};

// What one page of a chapter comes to.
struct ChapterPageOutcome {
  // channel_gave_up: an expression or pattern of the channel went past its
  // bounds (ChannelGaveUp), a fault of the channel file rather than the page.
  enum class Kind { whole, more_pages, refused, unreadable, channel_gave_up };
  Kind kind;
  std::string text;       // whole: the chapter file's text, LF line breaks
  std::string next_page;  // more_pages: the page to read next
  std::string error;      // refused, unreadable, channel_gave_up: why
  bool refusal_phrase = false;  // refused: the page holds one of the channel's refusal phrases
};

// How the chapter pages of a channel file's site are read: page by page,
// following a page's next link while it leads to another page of the same
// chapter (named after the chapter, never a chapter of the list or the list
// itself, each page once, at most max_chapter_pages). Used from the writer's threads at once.
class ChannelChapterReading {
 public:
  ChannelChapterReading(std::shared_ptr<const ChannelPages> pages,
                        const std::vector<ChapterLink>& chapters, const std::string& book_url);

  // Reads the page at `page_url` into `so_far` (empty for a chapter's first page).
  ChapterPageOutcome read(std::string_view body, std::string_view content_type,
                          const std::string& page_url, ChapterSoFar& so_far) const;

 private:
  std::shared_ptr<const ChannelPages> pages_;
  std::unordered_set<std::string> not_pages_;  // paths of the chapters and the list
};

// Whether `page_path` can be a later page of the chapter at `chapter_path`:
// it begins with the chapter's address less its extension, followed by
// anything but a letter or digit ("/c/12_2.html", "/c/12.html?p=2",
// "/c/12/2.html" of "/c/12.html"), as sites name a chapter's pages.
bool same_chapter(std::string_view chapter_path, std::string_view page_path);

// The chapter file's text: the title, an empty line, then the paragraphs,
// LF between them and none after the last.
std::string chapter_text(const std::string& title, const std::vector<std::string>& paragraphs);

}  // namespace bookspider
