#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bookspider {

// The number a chapter title gives its chapter: "第12章 …", "第一百零三回",
// "第3节", "第二卷", or a title that begins with its number ("012 …",
// "12、…", "12. …"); nothing for a text that does not look like a chapter
// title ("首页", "下一页", "排行榜"). Only the first 80 bytes are read.
std::optional<long> chapter_number(std::string_view title);

// The marker of a chapter's first page at the end of its heading, from its
// opening bracket to "1/" ("（1/" of "第3章 夜行（1/2）", "(第1/" of
// "第3章 夜行(第1/3页)"); nothing when the heading ends in none.
std::optional<std::string> first_page_marker(std::string_view heading);

// The heading without a page marker at its end ("（1/2）", "(第1/3页)",
// "_2", "-2"), squeezed of spaces.
std::string without_page_marker(std::string_view heading);

}  // namespace bookspider
