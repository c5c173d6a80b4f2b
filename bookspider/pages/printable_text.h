#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// Text that came from a site (a book's name, an author, a chapter title, a
// page's text) made safe to print on a terminal: a site must not be able to
// move the cursor, retitle the window or reorder what is shown. C0 controls
// but tab (line breaks too), DEL, C1 controls (U+0080..U+009F, CSI U+009B among
// them), the bidirectional embeddings and overrides U+202A..U+202E and
// isolates U+2066..U+2069, and every byte that is not UTF-8 each become
// U+FFFD. Everything else is kept as it is.
std::string printable_text(std::string_view text);

}  // namespace bookspider
