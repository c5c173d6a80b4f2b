#include "bookspider/net/cookie_store.h"

#include <algorithm>
#include <string_view>

#include "bookspider/error.h"

namespace bookspider {
namespace {

// Set-Cookie headers of one answer looked at, and cookies remembered; past
// that a cookie may count as new once more, which costs one request.
constexpr std::size_t max_cookies_read = 64;
constexpr std::size_t max_cookies_seen = 256;
// Browsers keep cookies of up to 4096 bytes; what a longer one holds past
// that is not what tells it apart.
constexpr std::size_t max_cookie_bytes = 4096;

void check_share(CURLSHcode code) {
  if (code != CURLSHE_OK) {
    throw Error(std::string("curl_share_setopt failed: ") + curl_share_strerror(code));
  }
}

void check_easy(CURLcode code) {
  if (code != CURLE_OK) {
    throw Error(std::string("curl_easy_setopt failed: ") + curl_easy_strerror(code));
  }
}

// "name=value" of a Set-Cookie value, without its attributes.
std::string name_and_value(std::string_view header) {
  header = header.substr(0, std::min(header.find(';'), max_cookie_bytes));
  const auto first = header.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = header.find_last_not_of(" \t");
  return std::string(header.substr(first, last - first + 1));
}

}  // namespace

CookieStore::CookieStore() : share_(make_share()) {
  check_share(curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieStore::lock));
  check_share(curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock));
  check_share(curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, static_cast<void*>(this)));
  check_share(curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE));
}

void CookieStore::attach(CURL* easy) {
  check_easy(curl_easy_setopt(easy, CURLOPT_SHARE, share_.get()));
  // "": the engine on, reading no file; with no CURLOPT_COOKIEJAR nothing is written.
  check_easy(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""));
}

std::mutex& CookieStore::mutex_for(curl_lock_data data) {
  const auto index = static_cast<std::size_t>(data);
  return mutexes_[index < mutexes_.size() ? index : 0];
}

void CookieStore::lock(CURL*, curl_lock_data data, curl_lock_access, void* store) {
  static_cast<CookieStore*>(store)->mutex_for(data).lock();
}

void CookieStore::unlock(CURL*, curl_lock_data data, void* store) {
  static_cast<CookieStore*>(store)->mutex_for(data).unlock();
}

bool CookiesSeen::any_new(CURL* easy) {
  bool any = false;
  for (std::size_t index = 0; index < max_cookies_read; ++index) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Set-Cookie", index, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !header || !header->value) {
      break;
    }
    std::string cookie = name_and_value(header->value);
    if (cookie.empty()) continue;
    if (seen_.size() >= max_cookies_seen) seen_.clear();
    any = seen_.insert(std::move(cookie)).second || any;
    if (index + 1 >= header->amount) break;
  }
  return any;
}

}  // namespace bookspider
