#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// Charsets are named as pages name them ("gbk", "GB2312", "gb18030",
// "utf-8"), compared without case. GBK and GB2312 are read as GB18030,
// which holds both.

// Whether a page in `charset` can be decoded here.
bool is_known_charset(std::string_view charset);

// `bytes` in `charset`, as UTF-8. Throws Error naming `source` and the
// place of the first byte that is invalid in that charset, as for invalid
// UTF-8; an unknown charset is an Error too.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset,
                           std::string_view source);

// UTF-8 `text` in `charset` (the search keyword as a site wants it). Throws
// Error when `text` holds a character the charset lacks.
std::string encode_from_utf8(std::string_view text, std::string_view charset);

// The charset a page is in, by precedence: the channel's (`chosen`, when
// not empty), the answer's Content-Type header, the page's own meta tag
// within its first 1024 bytes; else UTF-8.
std::string page_charset(std::string_view chosen, std::string_view content_type,
                         std::string_view body);

}  // namespace bookspider
