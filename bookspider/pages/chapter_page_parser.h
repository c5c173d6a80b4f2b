#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// The page text rule's reading of a chapter page: the first text of any h1
// (as found), an empty line, then the text directly inside any div with id
// "content", each text trimmed of paragraph white space and dropped when
// empty, joined by LF with none after the last.
//
// One pass of libxml2's HTML parser with callbacks that keep only that text:
// the same parser, options and repairs as HtmlDocument, with no tree and no
// XPath. `text` must be valid UTF-8 (Utf8Stream or check_utf8 saw to it).
// Throws Error for a page with no element, one the parser could not read
// whole, or one without title; `url` names the page in the message.
// `has_paragraphs`, where given, tells whether any paragraph was kept.
std::string chapter_page_text(std::string_view text, std::string_view url,
                              bool* has_paragraphs = nullptr);

}  // namespace bookspider
