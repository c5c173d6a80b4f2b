/*
 * Settles which charset a page is in and converts text between that charset and UTF-8.
 * page_charset returns a name as it was written, without judging whether it can be read.
 * decode_to_utf8 and encode_from_utf8 pass names through canonical_charset, which folds aliases
 * into "GB18030" or "UTF-8", and throw when it gives back nothing. UTF-8 is checked and copied
 * here; GB18030 goes to the platform codec.
 */
#include "bookspider/pages/charset.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "bookspider/error.h"
#include "bookspider/pages/charset_codec.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of "charset=" in `text` (a Content-Type, or a stretch of a
// page's head), up to the next delimiter; empty when it names none.
std::string_view charset_parameter(std::string_view text) {
  // Lowering keeps the length, so a position found in `lowered` holds in `text`, from which the
  // value is cut in its own case. In `text/html; Charset="GBK"` the word is at 11, the equals sign
  // at 18, and the value runs from 20 up to the quote at 23.
  const std::string lowered = lower(text);
  const std::size_t at = lowered.find("charset");
  if (at == std::string::npos) return {};
  std::size_t pos = at + 7;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  // Only the first "charset" is tried: when no equals sign follows it, the result is empty even if
  // a later one has a value.
  if (pos >= text.size() || text[pos] != '=') return {};
  ++pos;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '"' || text[pos] == '\'')) ++pos;
  const std::size_t end = text.find_first_of(" \t;\"'>/,\r\n", pos);
  return trimmed(text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos));
}

}  // namespace

std::string canonical_charset(std::string_view name) {
  static constexpr std::array gb_names{"gbk", "gb2312", "gb18030", "x-gbk", "cp936",
                                       "windows-936", "euc-cn", "csgb2312"};
  static constexpr std::array utf8_names{"utf-8", "utf8"};
  const std::string lowered = lower(trimmed(name));
  if (std::find(gb_names.begin(), gb_names.end(), lowered) != gb_names.end()) return "GB18030";
  if (std::find(utf8_names.begin(), utf8_names.end(), lowered) != utf8_names.end()) {
    return "UTF-8";
  }
  return {};
}

bool is_known_charset(std::string_view charset) { return !canonical_charset(charset).empty(); }

std::string decode_to_utf8(std::string_view bytes, std::string_view charset,
                           std::string_view source) {
  const std::string canonical = canonical_charset(charset);
  if (canonical.empty()) {
    throw Error(std::string(source) + ": the page's charset \"" + std::string(charset) +
                "\" is not one this program reads (UTF-8, GBK, GB2312, GB18030)");
  }
  if (canonical == "UTF-8") {
    check_utf8(bytes, source);
    return std::string(bytes);
  }
  return platform_decode(bytes, canonical, source);
}

std::string encode_from_utf8(std::string_view text, std::string_view charset) {
  const std::string canonical = canonical_charset(charset);
  if (canonical.empty()) {
    throw Error("cannot write text in the charset \"" + std::string(charset) +
                "\" (UTF-8, GBK, GB2312 and GB18030 can be written)");
  }
  // Checked ahead of both branches, so platform_encode is handed only valid UTF-8.
  check_utf8(text, "text to encode");
  if (canonical == "UTF-8") return std::string(text);
  return platform_encode(text, canonical);
}

std::string page_charset(std::string_view chosen, std::string_view content_type,
                         std::string_view body) {
  if (!chosen.empty()) return std::string(chosen);
  if (const std::string_view named = charset_parameter(content_type); !named.empty()) {
    return std::string(named);
  }
  // <meta charset="gbk"> or <meta http-equiv="Content-Type" content="text/html; charset=gbk">
  const std::string_view head = body.substr(0, 1024);
  // Searched in lower case but cut from `head`, at the same positions.
  const std::string lowered = lower(head);
  for (std::size_t at = lowered.find("<meta"); at != std::string::npos;
       at = lowered.find("<meta", at + 5)) {
    // A tag not closed within the first 1024 bytes is read up to their end. Tags that name no
    // charset are passed over, and the first that names one decides.
    const std::size_t end = lowered.find('>', at);
    const std::string_view tag =
        head.substr(at, end == std::string::npos ? head.size() - at : end - at + 1);
    if (const std::string_view named = charset_parameter(tag); !named.empty()) {
      return std::string(named);
    }
  }
  return "UTF-8";
}

}  // namespace bookspider
