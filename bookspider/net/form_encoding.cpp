#include "bookspider/net/form_encoding.h"

#include <curl/curl.h>

#include <memory>

#include "bookspider/error.h"

namespace bookspider {
namespace {

// curl escapes every byte but letters, digits and "-._~", a space as "%20".
std::string escape_component(std::string_view text) {
  // curl takes a length of 0 to mean "up to the NUL", which a view need not have.
  if (text.empty()) return {};
  const std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  if (!escaped) throw Error("curl_easy_escape failed: out of memory");
  std::string result;
  for (std::string_view rest = escaped.get(); !rest.empty();) {
    if (rest.starts_with("%20")) {
      result += '+';
      rest.remove_prefix(3);
    } else {
      result += rest.front();
      rest.remove_prefix(1);
    }
  }
  return result;
}

}  // namespace

std::string encode_form_field(std::string_view name, std::string_view value) {
  return escape_component(name) + "=" + escape_component(value);
}

}  // namespace bookspider
