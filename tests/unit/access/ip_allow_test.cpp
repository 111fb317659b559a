/*
 * Pins which clients an allow list admits and which texts the address and network parsers take.
 * The table passes a client and a list to IPAllowed and compares the verdict; the second test
 * calls parseIPAddress and parseCIDR directly. The cases share no state, so a rule can be covered
 * by adding a row.
 */
#include "access/ip_allow.hpp"

#include <gtest/gtest.h>

namespace quorvane::access {
namespace {

struct AllowCase {
  std::string client;
  std::vector<std::string> list;
  bool allowed;
};

TEST(IPAllowed, Table) {
  const std::vector<AllowCase> cases = {
      {"192.168.1.1", {}, true},
      {"not an address", {}, true},
      {"10.1.2.3", {"10.0.0.0/8"}, true},
      {"192.168.1.1", {"10.0.0.0/8"}, false},
      {"10.0.0.1", {"10.0.0.1"}, true},
      {"10.0.0.2", {"10.0.0.1"}, false},
      {"10.0.0.1", {"", "10.0.0.1"}, true},
      {"10.0.0.1", {""}, false},
      {"10.0.0.1", {"", ""}, false},
      {"10.0.0.1", {"10.0.0"}, false},
      {"10.0.0.1", {"10.0.0.1/33"}, false},
      {"10.0.0.1", {"10.0.0.1/-1"}, false},
      {"10.0.0.1", {"10.0.0.1/08"}, false},
      {"10.0.0.1", {"garbage", "10.0.0.0/31"}, true},
      {"10.0.0.1", {"010.0.0.1"}, false},
      {"10.0.0.1", {"0.0.0.0/0"}, true},
      {"10.0.0.1", {"10.0.0.1/32"}, true},
      {"10.0.0.2", {"10.0.0.1/32"}, false},
      {"10.0.0.3", {"10.0.0.2/31"}, true},
      {"10.0.0.4", {"10.0.0.2/31"}, false},
      {"2001:db8::1", {"2001:db8::1"}, true},
      // Compared as addresses, not as text.
      {"2001:db8::1", {"2001:0db8::1"}, true},
      {"2001:db8::1", {"2001:DB8::1"}, true},
      {"::1", {"0:0:0:0:0:0:0:1"}, true},
      {"10.0.0.1", {"::ffff:10.0.0.1"}, true},
      {"::ffff:127.0.0.1", {"127.0.0.1"}, true},
      {"10.0.0.2", {"::ffff:10.0.0.1"}, false},
      {"2001:db8::1", {"2001:db8::/32"}, true},
      {"2001:db9::1", {"2001:db8::/32"}, false},
      {"2001:db8::1", {"2001:db8::/129"}, false},
      {"fe80::1", {"fe80::/10"}, true},
      // Families do not mix.
      {"10.0.0.1", {"::/0"}, false},
      {"2001:db8::1", {"0.0.0.0/0"}, false},
      {"10.0.0.1", {"::ffff:10.0.0.0/104"}, true},
      // Shorter than the mapped prefix: an IPv6 network, holding no IPv4 client.
      {"10.1.2.3", {"::ffff:0.0.0.0/0"}, false},
      {"10.1.2.3", {"::ffff:0:0/80"}, false},
      {"::1", {"::ffff:0:0/8"}, true},
      {"::ffff:10.0.0.1", {"10.0.0.0/8"}, true},
      // The client must be a plain address.
      {"10.0.0.1:8080", {"10.0.0.0/8"}, false},
      {"", {"10.0.0.0/8"}, false},
      {"fe80::1%eth0", {"fe80::/10"}, false},
  };
  for (const auto& c : cases) {
    std::string list;
    for (const auto& e : c.list) list += "[" + e + "]";
    SCOPED_TRACE(c.client + " in " + list);
    EXPECT_EQ(IPAllowed(c.client, c.list), c.allowed);
  }
}

TEST(IPAllowed, ParsesAddressesAndNetworks) {
  for (std::string_view ok :
       {"1.2.3.4", "::", "::1", "::ffff:1.2.3.4", "2001:db8::8a2e:370:7334"}) {
    EXPECT_TRUE(parseIPAddress(ok)) << ok;
  }
  // The element type is spelled out because the list mixes literals with a string_view, which
  // defeats deduction. The last element has an explicit length of 8 so that its NUL byte belongs
  // to the text.
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.04", " 1.2.3.4", "1.2.3.4/8", "2001:db8:::1",
           "::1%lo", "", std::string_view("1.2.3.4\0", 8)}) {
    EXPECT_FALSE(parseIPAddress(bad)) << bad;
  }
  for (std::string_view ok : {"1.2.3.4/0", "1.2.3.4/32", "::/0", "::1/128"}) {
    EXPECT_TRUE(parseCIDR(ok)) << ok;
  }
  // A plain address is not a network here, although IPAllowed takes one as a list entry.
  for (std::string_view bad :
       {"1.2.3.4", "1.2.3.4/", "1.2.3.4/+8", "1.2.3.4/8/8", "/8", "::1/129", "1.2.3.4/1000"}) {
    EXPECT_FALSE(parseCIDR(bad)) << bad;
  }
}

}  // namespace
}  // namespace quorvane::access
