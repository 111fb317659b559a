/*
 * Compares clientKey's result with a table: IPv6 addresses keep their first four groups, IPv4
 * addresses mapped into IPv6 become plain IPv4, and text that is no address comes back unchanged.
 */
#include "sys/client_key.hpp"

#include <gtest/gtest.h>

namespace quorvane::sys {
namespace {

TEST(ClientKey, CountsIPv6ClientsPerSlash64AndIPv4PerAddress) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(clientKey(c.address), c.key) << c.address;
}

}  // namespace
}  // namespace quorvane::sys
