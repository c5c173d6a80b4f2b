#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// `href` read against the page at `base` as a browser reads a link: a whole
// address stays, "/a" goes to base's host, "a" beside base's page. Throws
// Error when the two make no http or https address.
std::string resolve_address(const std::string& base, const std::string& href);

// The address's host with its port, lowercase ("www.site.com:8080"); empty
// when it has none.
std::string address_host(const std::string& address);

}  // namespace bookspider
