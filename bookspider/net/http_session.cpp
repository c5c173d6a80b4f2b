/*
 * Runs a site's requests one at a time on a single easy handle, driven through a multi handle so
 * that a callback can run, and abandon the request, while it waits. get and post_form set the
 * method and pick the headers, then perform spaces the requests, has drive() carry out the
 * transfer, and asks again while the site refuses and time remains. The last_* fields describe the
 * latest answer and are overwritten by the next attempt. use_site sets the headers, the pace and
 * the origins they apply to.
 */
#include "bookspider/net/http_session.h"

#include <algorithm>
#include <thread>

#include "bookspider/net/progress_interval.h"
#include "bookspider/net/addresses.h"
#include "bookspider/net/request_headers.h"

namespace bookspider {
HttpSession::HttpSession(const Limits& limits)
    : limits_(limits), cookies_(std::make_shared<CookieStore>()), multi_(make_multi()),
      easy_(make_easy()),
      get_headers_(browser_headers()), form_headers_(browser_headers()),
      plain_get_headers_(browser_headers()), plain_form_headers_(browser_headers()) {
  append_header(form_headers_, form_content_type_header);
  append_header(plain_form_headers_, form_content_type_header);
  cookies_->attach(easy_.get());  // cookies live in memory only
  // Called once the connection is made, before the request goes: the
  // address it reached is known then, whatever the name resolved to.
  set_option(easy_.get(), CURLOPT_PREREQFUNCTION, &HttpSession::check_connection);
  // The handle keeps this raw pointer, so the session must stay at its address as long as the
  // handle is used.
  set_option(easy_.get(), CURLOPT_PREREQDATA, static_cast<void*>(this));
}

// curl calls this for each request of a transfer, so a redirect is checked as well as the first
// address. An abort ends the transfer with the same code as a wait callback that gives up;
// refused_ip_ is what tells the two apart.
int HttpSession::check_connection(void* session, char* ip, char*, int, int) {
  auto& self = *static_cast<HttpSession*>(session);
  if (self.refuse_private_ && ip && is_private_address(ip)) {
    self.refused_ip_ = ip;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Compares whole origins, so http and https on one host are different places (ports 80 and 443).
// Until use_site has named roots, every address counts as the site's.
bool HttpSession::for_site(const std::string& url) const {
  if (site_origins_.empty()) return true;
  const std::string origin = address_origin(url);
  return std::find(site_origins_.begin(), site_origins_.end(), origin) != site_origins_.end();
}

std::string HttpSession::get_unless_private(const std::string& url) {
  refuse_private_ = true;
  // Cleared first, or a refusal from an earlier call would be taken for the cause of this failure.
  refused_ip_.clear();
  // Resets the flag on return and on throw alike, so that later plain get calls are not
  // restricted.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{refuse_private_};
  try {
    return get(url);
  } catch (const Error&) {
    if (refused_ip_.empty()) throw;
    throw Error("GET " + url + ": not sent, since it leads to " + refused_ip_ +
                ", an address of this machine or a private network, where the site's own "
                "pages are not");
  }
}

// Runs before the members are destroyed, so the easy handle has left the multi handle before
// either is cleaned up.
HttpSession::~HttpSession() { curl_multi_remove_handle(multi_.get(), easy_.get()); }

void HttpSession::use_site(const std::vector<std::pair<std::string, std::string>>& headers,
                           double requests_per_second, const std::vector<std::string>& roots) {
  get_headers_ = browser_headers(headers);
  // The list is built anew, so the form's content type has to be appended again. The plain lists,
  // for addresses outside the site, stay as the constructor made them.
  form_headers_ = browser_headers(headers);
  append_header(form_headers_, form_content_type_header);
  site_origins_.clear();
  for (const std::string& root : roots) site_origins_.push_back(address_origin(root));
  // 2 requests a second give a spacing of 0.5 s; zero or a negative rate turns spacing off.
  request_spacing_ = requests_per_second > 0
                         ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(1 / requests_per_second))
                         : std::chrono::steady_clock::duration::zero();
}

std::string HttpSession::get(const std::string& url) {
  // The handle is reused, so this undoes the POST a previous post_form left set.
  set_option(easy_.get(), CURLOPT_HTTPGET, 1L);
  return perform("GET", url, for_site(url) ? get_headers_.get() : plain_get_headers_.get());
}

std::string HttpSession::post_form(const std::string& url, const std::string& form_body) {
  // A site that moved (to https, say) answers 301 or 302; the form must reach
  // the new address as a POST, or its search page shows no hits.
  set_option(easy_.get(), CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  // The size has to be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at once;
  // otherwise curl would measure the body up to its first NUL.
  set_option(easy_.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
  set_option(easy_.get(), CURLOPT_COPYPOSTFIELDS, form_body.c_str());
  return perform("POST", url, for_site(url) ? form_headers_.get() : plain_form_headers_.get());
}

// Throws when the transfer itself fails or is abandoned. An answer with an error status is
// returned like any other, so callers must look at last_status_.
std::string HttpSession::perform(const char* method, const std::string& url,
                                 curl_slist* headers) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + limits_.request_timeout;
  std::chrono::milliseconds unnamed_wait = first_unnamed_wait;
  for (;;) {
    if (request_spacing_ > request_spacing_.zero()) {
      const auto now = steady_clock::now();
      if (now < next_request_) {
        // Rounded up, since a remainder of 0.4 ms cut to 0 would send the request early.
        wait_for_site(method, url,
                      std::chrono::ceil<std::chrono::milliseconds>(next_request_ - now));
      }
      // Counted from the start of this attempt, not from its end. Retries after a refusal pass
      // here too and keep the same spacing.
      next_request_ = steady_clock::now() + request_spacing_;
    }
    // Each attempt starts empty: the body of a refusal must not run into the next answer, and
    // after a failed transfer the last_* fields must not describe an older one.
    state_ = TransferState{};
    last_status_ = 0;
    last_url_.clear();
    last_content_type_.clear();
    last_ip_.clear();
    last_set_new_cookie_ = false;
    configure_transfer(easy_.get(), url, limits_, limits_.max_body_bytes, headers, state_);
    const CURLcode code = drive();
    if (code != CURLE_OK) {
      throw Error(describe_failure(method, url, code, state_), failure_advice(code));
    }
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &last_status_);
    const char* effective_url = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &effective_url);
    if (effective_url) last_url_ = effective_url;
    const char* content_type = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type) last_content_type_ = content_type;
    const char* ip = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_PRIMARY_IP, &ip);
    if (ip) last_ip_ = ip;
    // Has to be read before the next attempt, which replaces the headers held by the handle.
    last_set_new_cookie_ = cookies_seen_.any_new(easy_.get());
    if (!is_refusal(last_status_)) return std::move(state_.body.bytes);

    // Only refusals that name no time double the wait, so these grow as 1, 2, 4 times
    // first_unnamed_wait; a time the site names is used instead, up to longest_site_wait.
    std::chrono::milliseconds wait = unnamed_wait;
    if (const auto retry_after = site_retry_after(easy_.get())) {
      wait = std::min<std::chrono::milliseconds>(*retry_after, limits_.longest_site_wait);
    } else {
      unnamed_wait *= 2;
    }
    // A wait that would reach the deadline is not begun; the caller gets the refusal's body and
    // status at once.
    if (steady_clock::now() + wait >= deadline) return std::move(state_.body.bytes);
    wait_for_site(method, url, wait);
  }
}

std::chrono::milliseconds HttpSession::site_wait_left() const {
  const auto now = std::chrono::steady_clock::now();
  if (now >= site_wait_until_) return std::chrono::milliseconds::zero();
  return std::chrono::duration_cast<std::chrono::milliseconds>(site_wait_until_ - now) +
         std::chrono::milliseconds(1);
}

// Waits as the site asked, calling the wait callback as while a request runs.
void HttpSession::wait_for_site(const char* method, const std::string& url,
                                std::chrono::milliseconds wait) {
  using std::chrono::steady_clock;
  // Also set for the pauses between spaced requests, so site_wait_left reports those as well.
  site_wait_until_ = steady_clock::now() + wait;
  struct Clear {
    steady_clock::time_point& until;
    ~Clear() { until = {}; }
  } clear{site_wait_until_};
  while (steady_clock::now() < site_wait_until_) {
    if (on_wait_ && !on_wait_()) {
      throw Error(std::string(method) + " " + url + ": abandoned while the site asked to wait");
    }
    // Short sleeps let the callback run often. If the time runs out after the loop's test, the
    // difference is negative and sleep_for returns at once.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(
        site_wait_until_ - steady_clock::now(), progress_interval / 2));
  }
}

// One transfer on the session's multi handle, returning between waits of at
// most progress_interval so the wait callback runs.
CURLcode HttpSession::drive() {
  check_multi(curl_multi_add_handle(multi_.get(), easy_.get()), "curl_multi_add_handle");
  // The handle must leave the multi handle however this function ends, since curl refuses to add
  // one that is already added.
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi_.get(), easy_.get()};

  for (;;) {
    int running = 0;
    check_multi(curl_multi_perform(multi_.get(), &running), "curl_multi_perform");
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
      // The multi handle drives one transfer, so a finished message is this one's. The result is
      // copied out before Detach removes the handle, which makes the message invalid.
      if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    // Asked only after the messages are read, so a transfer that has just finished is returned,
    // not abandoned.
    if (on_wait_ && !on_wait_()) return CURLE_ABORTED_BY_CALLBACK;
    // Half the interval, so that the callback's own time still leaves it on time.
    check_multi(curl_multi_poll(multi_.get(), nullptr, 0,
                          static_cast<int>(progress_interval.count() / 2), nullptr),
          "curl_multi_poll");
  }
}

}  // namespace bookspider
