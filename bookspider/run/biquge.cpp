#include "bookspider/run/biquge.h"

#include "bookspider/run/chapter_download.h"
#include "bookspider/net/form_encoding.h"
#include "bookspider/pages/chapter_list_page.h"
#include "bookspider/pages/search_page.h"

namespace bookspider {
namespace {

// The site's root address, fixed at build time (CMake cache variable BOOKSPIDER_BASE_URL).
constexpr std::string_view default_base_url = BOOKSPIDER_BASE_URL;

}  // namespace

BiQuGe::BiQuGe() : BiQuGe(std::string(default_base_url)) {}

BiQuGe::BiQuGe(std::string base_url, Limits limits)
    : base_url(std::move(base_url)), limits(limits), session(this->limits) {
  check_memory_limits(this->limits);  // before a run could wait on them
}

std::vector<BookRecord> BiQuGe::search_book(const std::string& searchkey) {
  const std::string address = base_url + std::string(search_path);
  return search_hits(session.post_form(address, encode_form_field("searchkey", searchkey)),
                     address);
}

std::vector<ChapterLink> BiQuGe::get_chapter_list(const std::string& book_url) {
  return chapter_links(session.get(book_url), base_url, book_url);
}

}  // namespace bookspider
