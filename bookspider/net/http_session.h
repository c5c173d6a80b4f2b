#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bookspider/net/cookie_store.h"
#include "bookspider/net/curl_handles.h"
#include "bookspider/net/limits.h"
#include "bookspider/net/transfer.h"

namespace bookspider {

// The first wait for a refusal that names none; each further one is twice as long.
inline constexpr std::chrono::milliseconds first_unnamed_wait{1000};

// The scraper's blocking HTTP session: one curl easy handle kept for the
// session's life, so connections and cookies carry from one request to the next.
// The handle is driven through a multi handle of its own, so that the caller
// can be called back while a request waits for the network.
class HttpSession {
 public:
  // Called on the requesting thread at least every 100 ms while a request
  // waits; returning false abandons the request with an Error.
  using WaitCallback = std::function<bool()>;

  explicit HttpSession(const Limits& limits);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // A site that refuses a request (429, 503) is asked again after the wait
  // it names (Retry-After, cut to Limits::longest_site_wait; 1, 2, 4 s … when
  // it names none) while that stays within the request's deadline; then its
  // answer stands.

  // The response body of a GET, whatever the status code; throws on a transfer failure.
  std::string get(const std::string& url);
  // The response body of a POST of an urlencoded form, whatever the status code.
  std::string post_form(const std::string& url, const std::string& form_body);

  // A site's own request headers (see browser_headers) and a cap on its rate
  // of requests (0: none), for the requests to come. The headers go only to
  // the site's own addresses, those at one of `roots` (scheme, host and
  // port alike): a page may name any host, and a session cookie or the like
  // among them is the site's alone.
  void use_site(const std::vector<std::pair<std::string, std::string>>& headers,
                double requests_per_second, const std::vector<std::string>& roots);

  // A GET as get() does it, but one that would connect to a loopback or
  // private address (is_private_address) is not sent, and throws Error: for
  // an address a page names that must not reach into the reader's network.
  std::string get_unless_private(const std::string& url);

  // The status code of the latest response (0 before any).
  long last_status() const { return last_status_; }
  // The address of the latest response, after redirects (empty before any).
  const std::string& last_url() const { return last_url_; }
  // The latest response's Content-Type (empty when it named none).
  const std::string& last_content_type() const { return last_content_type_; }
  // The IP address the latest response came from (empty before any).
  const std::string& last_ip() const { return last_ip_; }
  // Whether the latest response set a cookie the session's answers had not
  // set before: a site may answer a new visitor with a page that gives it
  // and asks to come again.
  bool last_set_new_cookie() const { return last_set_new_cookie_; }
  // The session's cookies, for other transfers of the same site to share.
  const std::shared_ptr<CookieStore>& cookies() const { return cookies_; }
  // Waits as for a refusal that named `wait` (a site that refused in a page
  // of its own); throws Error when the wait callback stops it.
  void wait_for(std::chrono::milliseconds wait) { wait_for_site("GET", "the site", wait); }
  // While a request waits because the site refused it: how long until it asks again.
  std::chrono::milliseconds site_wait_left() const;

  // Replaces the callback for the requests to come; an empty one waits silently.
  void on_wait(WaitCallback callback) { on_wait_ = std::move(callback); }

 private:
  std::string perform(const char* method, const std::string& url, curl_slist* headers);
  bool for_site(const std::string& url) const;
  static int check_connection(void* session, char* ip, char*, int, int);
  CURLcode drive();
  void wait_for_site(const char* method, const std::string& url, std::chrono::milliseconds wait);

  Limits limits_;
  std::shared_ptr<CookieStore> cookies_;  // before easy_: outlives the handle
  CookiesSeen cookies_seen_;
  CurlMulti multi_;
  CurlEasy easy_;
  CurlHeaderList get_headers_;
  CurlHeaderList form_headers_;
  // What goes to any other address: the browser headers alone.
  CurlHeaderList plain_get_headers_;
  CurlHeaderList plain_form_headers_;
  std::vector<std::string> site_origins_;  // address_origin of each root; empty: every address
  bool refuse_private_ = false;  // the request under way must not reach a private address
  std::string refused_ip_;       // the private address a request was kept from
  TransferState state_;
  long last_status_ = 0;
  std::string last_url_;
  std::string last_content_type_;
  std::string last_ip_;
  bool last_set_new_cookie_ = false;
  // A capped rate spaces the requests' starts.
  std::chrono::steady_clock::duration request_spacing_{};
  std::chrono::steady_clock::time_point next_request_{};
  std::chrono::steady_clock::time_point site_wait_until_{};
  WaitCallback on_wait_;
};

// Sets a session's wait callback for as long as it lives and clears it
// afterwards, so that no later request calls into a caller that has moved on.
class ScopedWaitCallback {
 public:
  ScopedWaitCallback(HttpSession& session, HttpSession::WaitCallback callback)
      : session_(session) {
    session_.on_wait(std::move(callback));
  }
  ~ScopedWaitCallback() { session_.on_wait({}); }
  ScopedWaitCallback(const ScopedWaitCallback&) = delete;
  ScopedWaitCallback& operator=(const ScopedWaitCallback&) = delete;

 private:
  HttpSession& session_;
};

}  // namespace bookspider
