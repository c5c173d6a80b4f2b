#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bookspider {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlShareDeleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;
// Every easy handle that uses a share must be cleaned up before the share is.
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

CurlEasy make_easy();
CurlMulti make_multi();
CurlShare make_share();

// Throws Error("<call> failed: …") unless a multi call returned CURLM_OK.
void check_multi(CURLMcode code, const char* call);

// Appends one "Name: value" line; throws when curl cannot allocate it.
void append_header(CurlHeaderList& list, std::string_view line);

// The two browser headers every request carries.
CurlHeaderList browser_headers();
// The browser headers with a site's own: one of the same name (User-Agent,
// say) takes the place of the browser's, the others are added.
CurlHeaderList browser_headers(const std::vector<std::pair<std::string, std::string>>& own);

// Initialises curl and libxml2 for the process. Every BiQuGe holds one, so the
// libraries are ready before any handle exists, whoever uses the scraper.
class LibraryInit {
 public:
  LibraryInit();
  ~LibraryInit();
  LibraryInit(const LibraryInit&) = delete;
  LibraryInit& operator=(const LibraryInit&) = delete;
};

}  // namespace bookspider
