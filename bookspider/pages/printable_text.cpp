/*
 * Walks the text by code point, copying what may be shown and writing U+FFFD for the rest, so the
 * result can grow to three times the input's bytes.
 */
#include "bookspider/pages/printable_text.h"

#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

bool is_unprintable(char32_t c) {
  return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printable_text(std::string_view text) {
  constexpr std::string_view replacement = "\uFFFD";
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<CodePoint> code = decode_utf8_at(text, at);
    if (!code) {
      printable += replacement;
      // One byte only, so that good text right after a broken sequence survives: E4 41 gives
      // U+FFFD, then A.
      ++at;
      continue;
    }
    if (is_unprintable(code->value)) {
      // One mark per character, not per byte: C2 9B gives a single U+FFFD.
      printable += replacement;
    } else {
      printable.append(text.substr(at, code->length));
    }
    at += code->length;
  }
  return printable;
}

}  // namespace bookspider
