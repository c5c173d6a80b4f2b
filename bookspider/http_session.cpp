/*
 * Performs blocking GET and form POST requests over one reused curl handle. The public calls
 * choose the method and header list; the shared last step resets the transfer state, runs the
 * request and returns the body or throws.
 */
#include "bookspider/http_session.h"

#include "bookspider/site.h"

namespace bookspider {

HttpSession::HttpSession(const Limits& limits)
    : limits_(limits), easy_(make_easy()), get_headers_(browser_headers()),
      form_headers_(browser_headers()) {
  append_header(form_headers_, form_content_type_header);
  set_option(easy_.get(), CURLOPT_COOKIEFILE, "");  // cookies live in memory only
}

std::string HttpSession::get(const std::string& url) {
  set_option(easy_.get(), CURLOPT_HTTPGET, 1L);
  return perform("GET", url, get_headers_.get());
}

std::string HttpSession::post_form(const std::string& url, const std::string& form_body) {
  // The size must be set before the body: curl copies the data in the next call and would
  // otherwise measure it up to the first zero byte.
  set_option(easy_.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
  set_option(easy_.get(), CURLOPT_COPYPOSTFIELDS, form_body.c_str());
  return perform("POST", url, form_headers_.get());
}

std::string HttpSession::perform(const char* method, const std::string& url,
                                 curl_slist* headers) {
  state_ = TransferState{};
  configure_transfer(easy_.get(), url, limits_, headers, state_);
  const CURLcode code = curl_easy_perform(easy_.get());
  if (code != CURLE_OK) throw Error(describe_failure(method, url, code, state_));
  return std::move(state_.body.bytes);
}

}  // namespace bookspider
