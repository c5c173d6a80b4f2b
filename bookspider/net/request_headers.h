#pragma once

#include <string_view>

namespace bookspider {

// The two headers every request of the scraper carries, as a browser sends them.
inline constexpr std::string_view accept_header =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/"
    "*;q=0.8,application/signed-exchange;v=b3;q=0.9";
inline constexpr std::string_view user_agent_header =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/81.0.4044.129 Safari/537.36 Edg/81.0.416.68";
inline constexpr std::string_view form_content_type_header =
    "Content-Type: application/x-www-form-urlencoded";

}  // namespace bookspider
