#include "bookspider/net/addresses.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "bookspider/error.h"

namespace bookspider {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, CurlTextDeleter> owned(text);
  return text;
}

}  // namespace

std::string resolve_address(const std::string& base, const std::string& href) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) throw Error("curl_url failed: out of memory");
  // Spaces around an href are the page's layout, not the link's.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto first = std::find_if_not(href.begin(), href.end(), blank);
  const auto last = std::find_if_not(href.rbegin(), href.rend(), blank).base();
  const std::string link = first < last ? std::string(first, last) : std::string();
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, link.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    throw Error("\"" + href + "\" on " + base + " is not an address");
  }
  const std::string scheme = part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") {
    throw Error("\"" + href + "\" on " + base + " is not an http or https address");
  }
  return part(url.get(), CURLUPART_URL);
}

std::string address_host(const std::string& address) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  std::string host = part(url.get(), CURLUPART_HOST);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string port = part(url.get(), CURLUPART_PORT);
  return port.empty() ? host : host + ":" + port;
}

}  // namespace bookspider
