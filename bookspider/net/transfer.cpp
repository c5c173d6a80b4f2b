#include "bookspider/net/transfer.h"

#include <algorithm>
#include <optional>

namespace bookspider {
namespace {

// The body's declared length when it covers `needed` bytes (a compressed
// body's declared length is that of its compressed bytes), else nothing.
std::optional<std::size_t> declared_length(const BodyBuffer& body, std::size_t needed) {
  curl_off_t declared = -1;
  if (body.easy) curl_easy_getinfo(body.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared > 0 && static_cast<std::size_t>(declared) >= needed) {
    return static_cast<std::size_t>(declared);
  }
  return std::nullopt;
}

// The capacity to grow to for `needed` bytes: the declared length when it
// covers them, else double, never past the cap.
std::size_t capacity_for(const BodyBuffer& body, std::size_t needed,
                         std::optional<std::size_t> declared) {
  if (declared) return std::min(*declared, body.cap);
  return std::max(needed, std::min(body.cap, body.bytes.capacity() * 2));
}

// Whether the body comes compressed. A paused transfer still has curl inflate
// the block in hand and keep the output: up to about a thousand times the
// block, 16 MiB and more, held outside the budget.
bool compressed(CURL* easy) {
  curl_header* header = nullptr;
  if (!easy || curl_easy_header(easy, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      !header || !header->value) {
    return false;
  }
  const std::string_view value = header->value;
  return !value.empty() && value != "identity";
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<BodyBuffer*>(user);
  const std::size_t bytes = size * count;
  const std::size_t needed = body.bytes.size() + bytes;
  if (needed > body.cap) {
    body.overflowed = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  if (needed > body.bytes.capacity()) {
    const std::optional<std::size_t> declared = declared_length(body, needed);
    const std::size_t capacity = capacity_for(body, needed, declared);
    if (body.budget && capacity > body.charged) {
      // Room to read the page as long as it says it is, or as it is so far.
      const std::size_t own_reading = (declared ? capacity : needed) * body.reading_cost_per_byte;
      const std::size_t reading =
          body.largest_reading ? std::max(own_reading, *body.largest_reading) : own_reading;
      if (!body.budget->try_take(capacity - body.charged, reading)) {
        if (compressed(body.easy)) {
          body.no_room = true;
          return 0;  // fails, to be fetched again in a later pass
        }
        body.waiting_for_budget = true;
        body.room_needed = capacity - body.charged + reading;
        return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again once resumed
      }
      body.charged = capacity;
      if (body.largest_reading) *body.largest_reading = reading;
    }
    body.bytes.reserve(capacity);
  }
  if (body.utf8) {
    try {
      body.utf8->check({data, bytes});
    } catch (const Error& error) {
      body.invalid = error.what();
      return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
  }
  body.bytes.append(data, bytes);
  return bytes;
}

}  // namespace

void configure_transfer(CURL* easy, const std::string& url, const Limits& limits,
                        std::size_t body_cap, curl_slist* headers, TransferState& state) {
  state.body.cap = body_cap;
  state.body.easy = easy;
  set_option(easy, CURLOPT_URL, url.c_str());
  set_option(easy, CURLOPT_HTTPHEADER, headers);
  // A link comes from a remote page: it must not open a local file or speak another protocol.
  set_option(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  set_option(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set_option(easy, CURLOPT_FOLLOWLOCATION, 1L);
  set_option(easy, CURLOPT_MAXREDIRS, 10L);
  set_option(easy, CURLOPT_ACCEPT_ENCODING, "");
  set_option(easy, CURLOPT_NOSIGNAL, 1L);
  set_option(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  set_option(easy, CURLOPT_TIMEOUT_MS,
             static_cast<long>(limits.request_timeout.count()));
  set_option(easy, CURLOPT_LOW_SPEED_LIMIT, limits.min_speed_bytes);
  set_option(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  set_option(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body_cap));
  set_option(easy, CURLOPT_WRITEFUNCTION, &append_body);
  set_option(easy, CURLOPT_WRITEDATA, static_cast<void*>(&state.body));
  set_option(easy, CURLOPT_ERRORBUFFER, state.error_buffer);
}

std::optional<std::chrono::seconds> site_retry_after(CURL* easy) {
  // curl takes any number of seconds; a wait far past any cap is cut here,
  // so that its callers can count it in milliseconds without overflow.
  constexpr curl_off_t longest = std::chrono::seconds(std::chrono::days(1)).count();
  curl_off_t retry_after = 0;
  curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retry_after);
  if (retry_after <= 0) return std::nullopt;
  return std::chrono::seconds(std::min(retry_after, longest));
}

std::string failure_advice(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
      return "检查网络连接后再试 (check the network connection, then try again)";
    default:
      return "try again later; the site may be down, or have moved or changed";
  }
}

std::string describe_failure(std::string_view method, std::string_view url, CURLcode code,
                             const TransferState& state) {
  if (!state.body.invalid.empty()) return state.body.invalid;
  if (state.body.no_room) {
    return std::string(method) + " " + std::string(url) +
           ": no memory left for a compressed body (it is fetched again later)";
  }
  std::string message = std::string(method) + " " + std::string(url) + ": ";
  if (state.body.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
    return message + "response body larger than " + std::to_string(state.body.cap) + " bytes";
  }
  message += curl_easy_strerror(code);
  if (state.error_buffer[0] != '\0') message += std::string(" (") + state.error_buffer + ")";
  return message;
}

}  // namespace bookspider
