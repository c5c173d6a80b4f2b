#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <optional>
#include <string_view>

#include "bookspider/error.h"
#include "bookspider/net/limits.h"
#include "bookspider/net/memory_budget.h"
#include "bookspider/net/utf8_stream.h"

namespace bookspider {

// Collects a response body and refuses to grow past `cap` bytes. It grows
// to the declared length at once where there is one. With a budget, the
// memory it holds (its capacity, not only its length) is taken from the
// budget first, and only while room to read it stays beside. When the budget
// has no room the transfer pauses (waiting_for_budget) until the owner
// resumes it; a compressed body fails instead (no_room), since curl would
// hold its inflated output meanwhile. With a UTF-8 stream, bytes are checked
// as they arrive, and the first bad one ends the transfer.
struct BodyBuffer {
  std::string bytes;
  std::size_t cap = 0;
  bool overflowed = false;
  CURL* easy = nullptr;  // where the declared length is read
  MemoryBudget* budget = nullptr;
  std::size_t charged = 0;  // taken from the budget so far; the body grows into it first
  // Room the body's reading will take per byte, which must stay free when it
  // grows: bodies that filled the budget could then never be read.
  std::size_t reading_cost_per_byte = 0;
  // The reading of the largest page the run holds (received, or as long as
  // a growing body says it is), kept free beside this body too when it
  // grows: else a smaller body could take the room a larger page waits for,
  // and a page already fetched would be given up to be fetched again. A
  // body that grows past it raises it.
  std::size_t* largest_reading = nullptr;
  bool waiting_for_budget = false;
  std::size_t room_needed = 0;  // free room a paused transfer waits for
  bool no_room = false;
  std::optional<Utf8Stream> utf8;
  std::string invalid;  // why the bytes were refused, when they were
};

// The answers by which a site asks its clients to slow down.
inline bool is_refusal(long status) { return status == 429 || status == 503; }

// The wait a refusal's Retry-After asked for (seconds or an HTTP date), at
// most a day; nothing when it named none (curl cannot tell "0" from no header).
std::optional<std::chrono::seconds> site_retry_after(CURL* easy);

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

// What the reader can do about a transfer that failed with `code`: for one
// that never reached the site or lost it, to check the network.
std::string failure_advice(CURLcode code);

// "GET http://host/1.html: Couldn't connect to server (...)" for a failed transfer.
std::string describe_failure(std::string_view method, std::string_view url, CURLcode code,
                             const TransferState& state);

}  // namespace bookspider
