/*
 * The /search handler counts the request, waits for its answer time or for stopping_, then writes
 * the table of books. channel_file holds the expressions that read this table, so a change to the
 * cells' classes or links must be made in both.
 */
#include "search_site.h"

#include <thread>

namespace testsite {

SearchSite::SearchSite(std::vector<ListedBook> books, std::chrono::milliseconds delay, bool silent)
    : books_(std::move(books)), delay_(delay), silent_(silent) {
  server_.server().Get("/search", [this](const httplib::Request&, httplib::Response& response) {
    ++searches_;
    const auto answer_at = std::chrono::steady_clock::now() +
                           (silent_ ? std::chrono::milliseconds(std::chrono::minutes(1)) : delay_);
    // Short sleeps let the handler see stopping_ within about 5 ms; one long sleep would hold a
    // silent answer for its whole minute.
    while (!stopping_ && std::chrono::steady_clock::now() < answer_at) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string page = "<html><body><table id=\"hits\">";
    for (std::size_t i = 0; i < books_.size(); ++i) {
      page += "<tr><td class=\"name\"><a href=\"/book/" + std::to_string(i) + "/\">" +
              books_[i].name + "</a></td><td class=\"author\">" + books_[i].author + "</td></tr>";
    }
    response.set_content(page + "</table></body></html>", "text/html; charset=utf-8");
  });
}

SearchSite::~SearchSite() {
  // Set before stop(), so that handlers still waiting leave their loop instead of sleeping out the
  // delay.
  stopping_ = true;
  server_.stop();
}

std::string SearchSite::channel_file(const std::string& name) const {
  return "name = \"" + name + "\"\n"
         "root = \"" + base_url() + "\"\n"
         "[search]\n"
         "method = \"GET\"\n"
         "address = \"search?q={keyword}\"\n"
         "links = '//td[@class=\"name\"]/a/@href'\n"
         "names = '//td[@class=\"name\"]/a/text()'\n"
         "authors = '//td[@class=\"author\"]/text()'\n"
         "[list]\n"
         "links = '//dd/a/@href'\n"
         "names = '//dd/a/text()'\n"
         "[chapter]\n"
         "title = '//h1/text()'\n"
         "paragraphs = '//div[@id=\"content\"]/text()'\n";
}

}  // namespace testsite
