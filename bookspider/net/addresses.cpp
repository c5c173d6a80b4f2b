/*
 * Takes addresses apart with curl's URL parser and sorts IP addresses into public and private
 * ones. Each function that reads a URL loads it into a CURLU handle of its own and gets the pieces
 * through part(); when the URL does not parse, address_origin and address_host return an empty
 * string, while resolve_address throws. is_private_address needs no curl: it tries ipv4(), then
 * ipv6(), and tests the numbers they return. No state is kept between calls.
 */
#include "bookspider/net/addresses.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "bookspider/error.h"

namespace bookspider {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Empty when curl cannot give the part, for instance a port the address does not name. The text is
// copied into the result before `owned` frees it.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return {};
  const std::unique_ptr<char, CurlTextDeleter> owned(text);
  return text;
}

// The lambda takes unsigned char because std::tolower is undefined for a negative char, which a
// byte of UTF-8 text can be.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A decimal number of at most `most`, all of `text`.
std::optional<unsigned> number(std::string_view text, unsigned most, int base = 10) {
  // The cap of three decimal or four hex digits keeps `value` from overflowing before it is
  // compared with `most`.
  if (text.empty() || text.size() > (base == 10 ? 3u : 4u)) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    // Hex digits count in lowercase alone, so the text must be lowercased beforehand, as
    // is_private_address does.
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : -1;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (value > most) return std::nullopt;
  return value;
}

// "a.b.c.d" as its four bytes.
std::optional<std::array<unsigned, 4>> ipv4(std::string_view text) {
  std::array<unsigned, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    // The fourth byte takes all that is left: in "1.2.3.4.5" that is "4.5", which number() refuses
    // at the dot.
    const std::size_t dot = i < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto byte = number(text.substr(0, dot), 255);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
    text.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  return bytes;
}

bool private_ipv4(const std::array<unsigned, 4>& b) {
  return b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 100 && (b[1] & 0xC0) == 64) ||
         (b[0] == 169 && b[1] == 254) || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
         (b[0] == 192 && b[1] == 168);
}

// An IPv6 address as its eight groups ("::" filled in, a trailing IPv4
// address as the last two); nothing when it is none.
std::optional<std::array<unsigned, 8>> ipv6(std::string_view text) {
  // A zone, as in "fe80::1%eth0", names an interface and is no part of the eight groups.
  if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) {
    text = text.substr(0, zone);
  }
  // Groups before "::" go to `head`, those after it to `tail`, and the zeros between them come
  // from `all`. "1:2::3" gives head {1, 2} and tail {3}, so 1, 2, 0, 0, 0, 0, 0, 3.
  std::vector<unsigned> head, tail;
  std::vector<unsigned>* groups = &head;
  bool gap = false;
  if (text.starts_with("::")) {
    gap = true;
    groups = &tail;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      const auto v4 = ipv4(group);
      if (!v4) return std::nullopt;
      groups->push_back((*v4)[0] << 8 | (*v4)[1]);
      groups->push_back((*v4)[2] << 8 | (*v4)[3]);
      break;
    }
    const auto value = number(group, 0xFFFF, 16);
    if (!value || head.size() + tail.size() >= 8) return std::nullopt;
    groups->push_back(*value);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (text.starts_with(":")) {
      if (gap) return std::nullopt;
      gap = true;
      groups = &tail;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return std::nullopt;  // a trailing single colon
    }
  }
  const std::size_t given = head.size() + tail.size();
  // The dotted branch adds its two groups without the loop's limit, so the total is checked here
  // too. Without "::" there must be exactly eight groups; with it at most seven, as it stands for
  // at least one.
  if (given > 8 || (!gap && given != 8) || (gap && given == 8)) return std::nullopt;
  std::array<unsigned, 8> all{};
  std::copy(head.begin(), head.end(), all.begin());
  std::copy(tail.begin(), tail.end(), all.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return all;
}

}  // namespace

bool is_private_address(std::string_view ip) {
  const std::string text = lowercase(std::string(ip.substr(0, 64)));
  if (const auto v4 = ipv4(text)) return private_ipv4(*v4);
  const auto v6 = ipv6(text);
  if (!v6) return true;
  const std::array<unsigned, 8>& g = *v6;
  const bool zeros_before_last = std::all_of(g.begin(), g.begin() + 7, [](unsigned x) { return x == 0; });
  if (zeros_before_last && g[7] <= 1) return true;  // :: and ::1
  // fc00::/7 and fe80::/10: 0xFD12 & 0xFE00 is 0xFC00, and 0xFEBF & 0xFFC0 is 0xFE80.
  if ((g[0] & 0xFE00) == 0xFC00 || (g[0] & 0xFFC0) == 0xFE80) return true;
  const bool mapped = std::all_of(g.begin(), g.begin() + 5, [](unsigned x) { return x == 0; }) &&
                      g[5] == 0xFFFF;
  if (mapped) return private_ipv4({g[6] >> 8, g[6] & 0xFF, g[7] >> 8, g[7] & 0xFF});
  return false;
}

std::string address_origin(const std::string& address) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  const std::string scheme = lowercase(part(url.get(), CURLUPART_SCHEME));
  const std::string host = lowercase(part(url.get(), CURLUPART_HOST));
  const std::string port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty()) return {};
  return scheme + "://" + host + ":" + port;
}

std::string resolve_address(const std::string& base, const std::string& href) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) throw Error("curl_url failed: out of memory");
  // Spaces around an href are the page's layout, not the link's.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto first = std::find_if_not(href.begin(), href.end(), blank);
  const auto last = std::find_if_not(href.rbegin(), href.rend(), blank).base();
  // For an href of blanks alone `first` is the end and `last` the beginning, so the range must not
  // be copied.
  const std::string link = first < last ? std::string(first, last) : std::string();
  // The order matters: curl resolves the second URL against the one the handle already holds.
  // CURLU_URLENCODE lets an href carry spaces or bytes beyond ASCII.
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
  // Without CURLU_DEFAULT_PORT this is empty unless the address names a port, so the host then
  // stands alone.
  const std::string port = part(url.get(), CURLUPART_PORT);
  return port.empty() ? host : host + ":" + port;
}

}  // namespace bookspider
