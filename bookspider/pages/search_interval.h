#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace bookspider {

// What a site says when a search comes too soon after the one before:
// "两次搜索的间隔时间不得少于 30 秒".
inline constexpr std::string_view search_interval_phrase = "搜索的间隔时间不得少于";

// Whether the page text `text` (UTF-8) holds that sentence: the seconds it
// names (the number before its 秒), or 0 s when it names none; nothing
// when the text holds no such sentence.
std::optional<std::chrono::seconds> search_interval_asked(std::string_view text);

}  // namespace bookspider
