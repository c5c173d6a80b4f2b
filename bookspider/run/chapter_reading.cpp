/*
 * Turns the pages of one chapter into its text, one call per page. Each call adds what it parsed
 * to the caller's ChapterSoFar, then either names the next page to fetch or joins everything into
 * the finished text. The reading object itself stays unchanged between calls, so a chapter's pages
 * must be read in order with the same ChapterSoFar.
 */
#include "bookspider/run/chapter_reading.h"

#include <algorithm>
#include <cctype>

#include "bookspider/store/earlier_chapters.h"

namespace bookspider {

ChannelChapterReading::ChannelChapterReading(std::shared_ptr<const ChannelPages> pages,
                                             const std::vector<ChapterLink>& chapters,
                                             const std::string& book_url)
    : pages_(std::move(pages)) {
  not_pages_.reserve(chapters.size() + 1);
  for (const ChapterLink& chapter : chapters) {
    not_pages_.emplace(address_path(chapter.chapter_url));
  }
  not_pages_.emplace(address_path(book_url));
}

ChapterPageOutcome ChannelChapterReading::read(std::string_view body,
                                               std::string_view content_type,
                                               const std::string& page_url,
                                               ChapterSoFar& so_far) const {
  using Kind = ChapterPageOutcome::Kind;
  ChapterPage page;
  // Parsing comes before any change to so_far, so a page that ends in one of these outcomes leaves
  // the earlier pages' text as it was.
  try {
    page = pages_->chapter_page(body, content_type, page_url);
  } catch (const RefusalPhrase& refusal) {
    return {Kind::refused, {}, {}, refusal.what(), true};
  } catch (const SoftRefusal& refusal) {
    return {Kind::refused, {}, {}, refusal.what()};
  } catch (const ChannelGaveUp& error) {
    return {Kind::channel_gave_up, {}, {}, error.what()};
  } catch (const std::exception& error) {
    return {Kind::unreadable, {}, {}, error.what()};
  }
  if (so_far.pages.empty()) so_far.title = std::move(page.title);
  // Must be taken before this page is added below, and as a copy, since growing the vector can
  // move its strings.
  const std::string chapter_path = so_far.pages.empty() ? std::string(address_path(page_url))
                                                        : so_far.pages.front();
  // Recorded before the next link is looked at, so a page that links to itself counts as read.
  so_far.pages.emplace_back(address_path(page_url));
  so_far.paragraphs.insert(so_far.paragraphs.end(), std::make_move_iterator(page.paragraphs.begin()),
                           std::make_move_iterator(page.paragraphs.end()));
  // With 50 pages read the link is ignored and the chapter ends as whole with what it has.
  if (!page.next_page.empty() && so_far.pages.size() < max_chapter_pages) {
    const std::string next_path(address_path(page.next_page));
    const bool read_before =
        std::find(so_far.pages.begin(), so_far.pages.end(), next_path) != so_far.pages.end();
    if (!read_before && !not_pages_.contains(next_path) &&
        same_chapter(chapter_path, next_path)) {
      return {Kind::more_pages, {}, std::move(page.next_page), {}};
    }
  }
  return {Kind::whole, chapter_text(so_far.title, so_far.paragraphs), {}, {}};
}

std::string chapter_text(const std::string& title, const std::vector<std::string>& paragraphs) {
  // The second line break comes from the first paragraph's own, so a chapter without paragraphs is
  // just the title and one LF.
  std::string text = title + '\n';
  for (const std::string& paragraph : paragraphs) {
    text += '\n';
    text += paragraph;
  }
  return text;
}

bool same_chapter(std::string_view chapter_path, std::string_view page_path) {
  // "/c/12.html" gives the stem "/c/12"; "/c/12/" stays as it is.
  std::string_view stem = chapter_path.substr(0, chapter_path.find_first_of("?#"));
  // Only a dot in the last path segment starts an extension: "/v1.2/c/12" stays whole.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos &&
                                              stem.find('/', dot) == std::string_view::npos) {
    stem = stem.substr(0, dot);
  }
  // Ruling out equal lengths also keeps the index below within page_path.
  if (!page_path.starts_with(stem) || page_path.size() == stem.size()) return false;
  // "/c/12" is no stem of "/c/120.html".
  const char after = page_path[stem.size()];
  const bool stem_ends_a_name = stem.ends_with('/');
  return stem_ends_a_name || !(std::isalnum(static_cast<unsigned char>(after)));
}

}  // namespace bookspider
