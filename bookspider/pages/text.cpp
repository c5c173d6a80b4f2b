#include "bookspider/pages/text.h"

#include "bookspider/pages/line_endings.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {

bool is_paragraph_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Whether the code point of `length` bytes at `pos` is paragraph space. A
// byte that does not begin a well-formed sequence counts as a character of
// its own that is not space.
bool space_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto point = decode_utf8_at(text, pos);
  length = point ? point->length : 1;
  return point && is_paragraph_space(point->value);
}

}  // namespace

// Only the ends are decoded: paragraphs are long, and their spaces few.
std::string_view trim_paragraph(std::string_view text) {
  std::size_t begin = 0, length = 0;
  while (begin < text.size() && space_at(text, begin, length)) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation
    // byte, at most three back; it is space only when it runs to the end.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    if (!space_at(text, start, length) || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', from)) {
    out.append(text.substr(from, cr - from));
    out += '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
  }
  out.append(text.substr(from));
  return out;
}

std::string to_host_line_endings(std::string text) {
  if (host_line_ending == "\n") return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      out += host_line_ending;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace bookspider
