/*
 * Creates the curl handles behind the owning pointers, turns curl's failure results into Error,
 * and builds the header lists requests are sent with. Both browser_headers functions grow their
 * list through append_header, which keeps ownership right while the list's head may change.
 * LibraryInit has to exist before the handles do and outlive them.
 */
#include "bookspider/net/curl_handles.h"

#include <algorithm>
#include <cctype>

#include <libxml/parser.h>

#include <string>

#include "bookspider/error.h"
#include "bookspider/net/request_headers.h"

namespace bookspider {

CurlEasy make_easy() {
  CurlEasy easy(curl_easy_init());
  if (!easy) throw Error("curl_easy_init failed: out of memory");
  return easy;
}

CurlMulti make_multi() {
  CurlMulti multi(curl_multi_init());
  if (!multi) throw Error("curl_multi_init failed: out of memory");
  return multi;
}

CurlShare make_share() {
  CurlShare share(curl_share_init());
  if (!share) throw Error("curl_share_init failed: out of memory");
  return share;
}

void check_multi(CURLMcode code, const char* call) {
  if (code != CURLM_OK) throw Error(std::string(call) + " failed: " + curl_multi_strerror(code));
}

// curl copies the line, so the temporary string, needed for its closing NUL, may go at once. If
// the append fails, `list` still owns the old entries.
void append_header(CurlHeaderList& list, std::string_view line) {
  curl_slist* extended = curl_slist_append(list.get(), std::string(line).c_str());
  if (!extended) throw Error("curl_slist_append failed: out of memory");
  // Release comes before reset: the old entries are part of `extended`, and reset would otherwise
  // free them.
  list.release();  // now owned through `extended`
  list.reset(extended);
}

CurlHeaderList browser_headers() {
  CurlHeaderList headers;
  append_header(headers, accept_header);
  append_header(headers, user_agent_header);
  return headers;
}

CurlHeaderList browser_headers(const std::vector<std::pair<std::string, std::string>>& own) {
  // Compares names without regard to case and at full length, so an own "user-agent" replaces
  // "User-Agent" but "User" does not.
  const auto named = [&](std::string_view header) {
    const std::string_view name = header.substr(0, header.find(':'));
    return std::any_of(own.begin(), own.end(), [&](const auto& entry) {
      return std::equal(name.begin(), name.end(), entry.first.begin(), entry.first.end(),
                        [](unsigned char a, unsigned char b) {
                          return std::tolower(a) == std::tolower(b);
                        });
    });
  };
  CurlHeaderList headers;
  for (const std::string_view header : {accept_header, user_agent_header}) {
    if (!named(header)) append_header(headers, header);
  }
  for (const auto& [name, value] : own) append_header(headers, name + ": " + value);
  return headers;
}

LibraryInit::LibraryInit() {
  // Both calls are reference-counted / idempotent in the versions used here.
  if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    throw Error(std::string("curl_global_init failed: ") + curl_easy_strerror(code));
  }
  xmlInitParser();
}

// Balances the constructor's curl_global_init. When that call fails the constructor throws, and
// this does not run.
LibraryInit::~LibraryInit() { curl_global_cleanup(); }

}  // namespace bookspider
