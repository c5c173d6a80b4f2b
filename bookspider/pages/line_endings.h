#pragma once

#include <string_view>

namespace bookspider {

// Line ending of the text files the program writes.
#ifdef _WIN32
inline constexpr std::string_view host_line_ending = "\r\n";
#else
inline constexpr std::string_view host_line_ending = "\n";
#endif

}  // namespace bookspider
