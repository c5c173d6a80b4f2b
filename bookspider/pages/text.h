#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// True for the characters a chapter paragraph is trimmed of: U+0009-U+000D,
// U+001C-U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000 (not U+200B nor U+FEFF).
bool is_paragraph_space(char32_t c);

// `text` without leading and trailing paragraph white space; `text` must be valid UTF-8.
std::string_view trim_paragraph(std::string_view text);

// CR LF and a lone CR each become LF.
std::string normalize_line_breaks(std::string_view text);

// Each LF becomes the host's line ending.
std::string to_host_line_endings(std::string text);

}  // namespace bookspider
