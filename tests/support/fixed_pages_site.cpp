/*
 * Answers requests from a fixed map of pages and records what was asked. One handler serves GET
 * and POST on the server's threads; it updates the records under mutex_, which the accessors take
 * too. Pages and charset are const, so they are read without the lock.
 */
#include "fixed_pages_site.h"

#include "bookspider/pages/charset.h"

namespace testsite {
namespace {

// More than the connections a download keeps open at once, so that no
// request waits for a kept-alive connection to close.
constexpr int server_threads = 32;

}  // namespace

FixedPagesSite::FixedPagesSite(std::map<std::string, std::string> pages, std::string charset)
    : pages_(std::move(pages)), charset_(std::move(charset)), server_(server_threads) {
  const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex_);
      ++requests_[request.path];
      if (request.method == "POST") last_form_ = request.body;
      // The path excludes the query, so it is cut from the target: "/s?q=1" leaves "q=1". A
      // request without '?' keeps the earlier query.
      if (const std::size_t query = request.target.find('?'); query != std::string::npos) {
        last_query_ = request.target.substr(query + 1);
      }
    }
    const auto page = pages_.find(request.path);
    if (page == pages_.end()) {
      // The request was counted above, so unknown paths have counts too.
      response.status = 404;
      return;
    }
    response.set_content(charset_ == "UTF-8" ? page->second
                                             : bookspider::encode_from_utf8(page->second, charset_),
                         "text/html; charset=" + charset_);
  };
  server_.server().Get(".*", answer);
  server_.server().Post(".*", answer);
  server_.start();
}

FixedPagesSite::~FixedPagesSite() { server_.stop(); }

int FixedPagesSite::requests(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = requests_.find(path);
  // A path not requested yet gives 0 and adds no map entry.
  return found == requests_.end() ? 0 : found->second;
}

std::string FixedPagesSite::last_form() const {
  const std::lock_guard lock(mutex_);
  return last_form_;
}

std::string FixedPagesSite::last_query() const {
  const std::lock_guard lock(mutex_);
  return last_query_;
}

}  // namespace testsite
