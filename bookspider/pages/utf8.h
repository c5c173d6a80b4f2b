#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace bookspider {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes the sequence takes
};

// Decodes the UTF-8 sequence starting at `text[pos]`, strictly: overlong forms,
// surrogates, values past U+10FFFF and truncated sequences give nothing.
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t pos);

// Throws Error("invalid UTF-8 at byte N") naming the first bad byte, where
// `what` (an address or file name) prefixes the message.
void check_utf8(std::string_view text, std::string_view what);

}  // namespace bookspider
