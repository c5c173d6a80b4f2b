#pragma once

#include <string>

#include "bookspider/curl_handles.h"
#include "bookspider/limits.h"
#include "bookspider/transfer.h"

namespace bookspider {

// The scraper's blocking HTTP session: one curl easy handle kept for the
// session's life, so connections and cookies carry from one request to the next.
class HttpSession {
 public:
  explicit HttpSession(const Limits& limits);

  // The response body of a GET, whatever the status code; throws on a transfer failure.
  std::string get(const std::string& url);
  // The response body of a POST of an urlencoded form, whatever the status code.
  std::string post_form(const std::string& url, const std::string& form_body);

 private:
  std::string perform(const char* method, const std::string& url, curl_slist* headers);

  Limits limits_;
  CurlEasy easy_;
  CurlHeaderList get_headers_;
  CurlHeaderList form_headers_;
  TransferState state_;
};

}  // namespace bookspider
