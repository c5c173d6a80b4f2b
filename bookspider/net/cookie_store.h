#pragma once

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <set>
#include <string>

#include "bookspider/net/curl_handles.h"

namespace bookspider {

// One site's cookies for a run, in memory only (never written to a file):
// curl's cookie engine in a share handle, which the run's session and every
// chapter transfer use, from any thread. curl scopes each cookie to the
// host (or domain) that set it; a store serves one channel, so that no
// other site's requests draw on it.
class CookieStore {
 public:
  CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Has `easy` keep the cookies its answers set here, and send those that
  // fit each request. The store must outlive the handle.
  void attach(CURL* easy);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* store);
  static void unlock(CURL*, curl_lock_data data, void* store);
  std::mutex& mutex_for(curl_lock_data data);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CurlShare share_;  // last: cleaned up while its locks still exist
};

// Tells a cookie a site has just given from one it gave before, by the
// name and value of each Set-Cookie its answers carried.
class CookiesSeen {
 public:
  // Whether the latest answer on `easy` (the last of its redirects) set a
  // cookie no answer seen here set before; it is remembered.
  bool any_new(CURL* easy);

 private:
  std::set<std::string> seen_;
};

}  // namespace bookspider
