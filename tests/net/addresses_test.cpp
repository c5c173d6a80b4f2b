// Where an address leads: the origin that tells a site's own addresses from
// another host's, and which connection addresses are this machine's or a
// private network's.
#include <gtest/gtest.h>

#include "bookspider/net/addresses.h"

namespace {

TEST(Addresses, PrivateAndLoopbackAddressesAreToldFromPublicOnes) {
  struct Case {
    const char* ip;
    bool is_private;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.0.0.2", true},
                        Case{"10.1.2.3", true}, Case{"172.16.0.1", true},
                        Case{"172.31.255.255", true}, Case{"172.32.0.1", false},
                        Case{"172.15.0.1", false}, Case{"192.168.1.1", true},
                        Case{"192.169.1.1", false}, Case{"169.254.10.10", true},
                        Case{"100.64.0.1", true}, Case{"100.128.0.1", false},
                        Case{"0.0.0.0", true}, Case{"8.8.8.8", false},
                        Case{"93.184.216.34", false}, Case{"::1", true}, Case{"::", true},
                        Case{"0:0:0:0:0:0:0:1", true}, Case{"fe80::1%eth0", true},
                        Case{"FC00::5", true}, Case{"fd12:3456::1", true},
                        Case{"::ffff:192.168.0.1", true}, Case{"::ffff:127.0.0.1", true},
                        Case{"::ffff:8.8.8.8", false}, Case{"2001:db8::1", false},
                        Case{"2606:4700:4700::1111", false},
                        // Not addresses at all: no public one either.
                        Case{"", true}, Case{"256.1.1.1", true}, Case{"1.2.3", true},
                        Case{"1::2::3", true}, Case{"host.example", true}}) {
    EXPECT_EQ(bookspider::is_private_address(c.ip), c.is_private) << c.ip;
  }
}

TEST(Addresses, AnOriginIsSchemeHostAndPortWithTheSchemesOwnPort) {
  struct Case {
    const char* address;
    const char* origin;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8080/book/1.html", "http://127.0.0.1:8080"},
                        Case{"http://WWW.Site.com/a", "http://www.site.com:80"},
                        Case{"http://www.site.com:80/", "http://www.site.com:80"},
                        Case{"https://www.site.com/", "https://www.site.com:443"},
                        Case{"HTTPS://cdn.site.com:8443/x.png", "https://cdn.site.com:8443"},
                        Case{"not an address", ""}}) {
    // The address is printed on a mismatch, since the loop goes on through the other rows.
    EXPECT_EQ(bookspider::address_origin(c.address), c.origin) << c.address;
  }
}

}  // namespace
