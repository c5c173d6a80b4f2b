#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// The platform's converters behind charset.h. `charset` is one of the
// canonical names canonical_charset gives ("UTF-8", "GB18030").

// `bytes` as UTF-8; throws Error naming `source` and the offset of the first
// invalid byte sequence.
std::string platform_decode(std::string_view bytes, std::string_view charset,
                            std::string_view source);
// UTF-8 `text` in `charset`; throws Error for a character it lacks.
std::string platform_encode(std::string_view text, std::string_view charset);

// "GB18030" for "gbk", "GB2312", "gb18030", "x-gbk", "cp936"; "UTF-8" for
// "utf8", "UTF-8"; empty for a charset this program does not read.
std::string canonical_charset(std::string_view name);

}  // namespace bookspider
