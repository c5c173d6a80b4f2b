#include <windows.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bookspider/error.h"
#include "bookspider/pages/charset_codec.h"

namespace bookspider {
namespace {

// GB18030 is code page 54936. Wine 8 has no such code page (every call
// answers ERROR_INVALID_PARAMETER), but has 936, GBK, which GB18030 extends:
// there GBK pages still read, and GB18030's four-byte sequences count as
// invalid. Asked once, with a character both code pages hold.
UINT gb18030_code_page() {
  static const UINT page = [] {
    wchar_t unit = 0;
    return MultiByteToWideChar(54936, MB_ERR_INVALID_CHARS, "A", 1, &unit, 1) == 1 ? 54936u : 936u;
  }();
  return page;
}

UINT code_page(std::string_view charset) {
  if (charset == "UTF-8") return CP_UTF8;
  if (charset == "GB18030") return gb18030_code_page();
  throw Error("no converter for the charset \"" + std::string(charset) + "\"");
}

int checked_length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw Error("text too large to convert");
  return static_cast<int>(size);
}

Error system_error(const char* call, UINT page) {
  return Error(std::string(call) + " failed for code page " + std::to_string(page) +
               " (system error " + std::to_string(GetLastError()) + ")");
}

// The offset of the first unit that starts an invalid character in units
// [0, size), given that converting all of them fails; `converts(begin, end)`
// says whether units [begin, end) convert. The system names no offset, and
// a prefix that ends inside a character fails like one holding an invalid
// sequence; but every prefix that ends on a character's boundary before
// the invalid one converts, and one of any `longest` consecutive ends is
// such a boundary. So the search halves the stretch that holds the invalid
// character, converting from the last good boundary only: at most `longest`
// times the input's length is converted in all.
std::size_t first_invalid(std::size_t size, std::size_t longest,
                          const std::function<bool(std::size_t, std::size_t)>& converts) {
  std::size_t good = 0;    // a boundary: units [0, good) convert
  std::size_t bad = size;  // the invalid character starts before this
  while (bad - good > 2 * longest) {
    const std::size_t middle = good + (bad - good) / 2;
    std::size_t end = middle;
    while (end + longest > middle && !converts(good, end)) --end;
    if (end + longest > middle) {
      good = end;
    } else {
      bad = end + 1;  // no boundary in (end, middle]: the invalid one starts before
    }
  }
  for (std::size_t end = bad; end > good; --end) {
    if (converts(good, end)) return end;
  }
  return good;
}

// `bytes` in code page `page` as UTF-16; false for an invalid sequence (one
// cut off at the end too).
bool to_wide(UINT page, std::string_view bytes, std::wstring* wide) {
  if (bytes.empty()) {
    if (wide) wide->clear();
    return true;
  }
  const int length = checked_length(bytes.size());
  const int units =
      MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (units == 0) {
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return false;
    throw system_error("MultiByteToWideChar", page);
  }
  if (wide) {
    wide->resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide->data(), units);
  }
  return true;
}

// UTF-16 `wide` in code page `page`; false for a character the code page
// lacks. Best-fit mappings (é written as e) count as lacking: the site
// would search for another word.
bool from_wide(UINT page, std::wstring_view wide, std::string* bytes) {
  if (wide.empty()) {
    if (bytes) bytes->clear();
    return true;
  }
  const int length = checked_length(wide.size());
  // UTF-8 and 54936 hold every character and take no default character;
  // they fail on a lone surrogate when asked to.
  const bool complete = page == CP_UTF8 || page == 54936;
  const DWORD flags = complete ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = complete ? nullptr : &used_default;
  const int size = WideCharToMultiByte(page, flags, wide.data(), length, nullptr, 0, nullptr, used);
  if (size == 0) {
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return false;
    throw system_error("WideCharToMultiByte", page);
  }
  if (used_default) return false;
  if (bytes) {
    bytes->resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(page, flags, wide.data(), length, bytes->data(), size, nullptr, nullptr);
  }
  return true;
}

// Bytes longest to a character: 4 in UTF-8 and GB18030 (2 in GBK).
constexpr std::size_t longest_sequence = 4;

std::size_t first_invalid_bytes(UINT page, std::string_view bytes) {
  return first_invalid(bytes.size(), longest_sequence, [&](std::size_t begin, std::size_t end) {
    return to_wide(page, bytes.substr(begin, end - begin), nullptr);
  });
}

}  // namespace

std::string platform_decode(std::string_view bytes, std::string_view charset,
                            std::string_view source) {
  const UINT page = code_page(charset);
  std::wstring wide;
  if (!to_wide(page, bytes, &wide)) {
    throw Error(std::string(source) + ": invalid " + std::string(charset) + " at byte " +
                std::to_string(first_invalid_bytes(page, bytes)));
  }
  std::string text;
  if (!from_wide(CP_UTF8, wide, &text)) {
    throw Error(std::string(source) + ": the " + std::string(charset) +
                " text holds a character UTF-8 cannot");
  }
  return text;
}

std::string platform_encode(std::string_view text, std::string_view charset) {
  const UINT page = code_page(charset);
  std::wstring wide;
  if (!to_wide(CP_UTF8, text, &wide)) {
    throw Error("the text cannot be written in " + std::string(charset) +
                " (invalid UTF-8 at byte " + std::to_string(first_invalid_bytes(CP_UTF8, text)) +
                ")");
  }
  std::string bytes;
  if (from_wide(page, wide, &bytes)) return bytes;
  // A character is a surrogate pair at most: two units.
  const std::size_t unit = first_invalid(wide.size(), 2, [&](std::size_t begin, std::size_t end) {
    return from_wide(page, std::wstring_view(wide).substr(begin, end - begin), nullptr);
  });
  std::string before;
  from_wide(CP_UTF8, std::wstring_view(wide).substr(0, unit), &before);
  throw Error("the text cannot be written in " + std::string(charset) + " (at byte " +
              std::to_string(before.size()) + ")");
}

}  // namespace bookspider
