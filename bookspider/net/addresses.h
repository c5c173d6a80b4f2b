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

// Where an address leads, as a browser tells one site from another: its
// scheme, lowercase host and port, the scheme's own port when it names none
// ("http://www.site.com:80"); empty when it is no address.
std::string address_origin(const std::string& address);

// Whether `ip`, as curl names a connection's address ("10.0.0.2", "::1"),
// is one of the machine's own or of a private network: loopback, private
// (10/8, 172.16/12, 192.168/16, fc00::/7), link-local, shared (100.64/10),
// unspecified, or such an IPv4 address mapped into IPv6. Anything that does
// not read as an address counts as private: it is no public one.
bool is_private_address(std::string_view ip);

}  // namespace bookspider
