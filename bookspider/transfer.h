#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "bookspider/error.h"
#include "bookspider/limits.h"
#include "bookspider/memory_budget.h"

namespace bookspider {

// Collects a response body and refuses to grow past `cap` bytes. With a
// budget, every byte kept is taken from it first; when the budget has no room
// the transfer pauses (waiting_for_budget) until the owner resumes it.
struct BodyBuffer {
  std::string bytes;
  std::size_t cap = 0;
  bool overflowed = false;
  MemoryBudget* budget = nullptr;
  bool waiting_for_budget = false;
};

// One request's own state that curl writes into while it runs.
struct TransferState {
  BodyBuffer body;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

template <typename Value>
void set_option(CURL* easy, CURLoption option, Value value) {
  if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
    throw Error(std::string("curl_easy_setopt failed: ") + curl_easy_strerror(code));
  }
}

// Applies what every request shares: the address, the header list, http and
// https only (redirects included), compressed bodies undone, the connect,
// stall and whole-request time-outs, the body cap, and no signals (many
// transfers run at once).
void configure_transfer(CURL* easy, const std::string& url, const Limits& limits,
                        std::size_t body_cap, curl_slist* headers, TransferState& state);

// "GET http://host/1.html: Couldn't connect to server (...)" for a failed transfer.
std::string describe_failure(std::string_view method, std::string_view url, CURLcode code,
                             const TransferState& state);

}  // namespace bookspider
