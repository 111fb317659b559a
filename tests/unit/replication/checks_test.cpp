/*
 * Runs tables of accepted and refused text through the checks for secondary addresses, secondary
 * names and catalog zone names. Accepted addresses and zone names come back in one normal
 * spelling, while for secondary names only acceptance is tested.
 */
#include "replication/checks.hpp"

#include <gtest/gtest.h>

namespace quorvane::replication {
namespace {

TEST(ReplicationChecks, AddressesAreCanonicalIPLiterals) {
  struct Case {
    std::string in, out;  // out empty: refused
  };
  // An IPv4-mapped address keeps its IPv6 form, while a scoped address such as fe80::1%eth0 is
  // refused outright and not cut short.
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"2001:DB8:0:0::1", "2001:db8::1"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"", ""},
      {"192.0.2.1/24", ""},
      {"192.0.2.1 port 53", ""},
      {"fe80::1%eth0", ""},
      {"ns2.example.com", ""},
      {"192.0.2.1\"; };", ""},
      {" 192.0.2.1", ""},
      {"0300.0.2.1", ""},
  };
  for (const auto& c : cases) {
    auto got = canonicalAddress(c.in);
    if (c.out.empty()) {
      EXPECT_FALSE(got) << c.in;
    } else {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out);
    }
  }
}

TEST(ReplicationChecks, NamesCannotLeaveBindQuoting) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The two long rows pin the limit exactly: 63 characters pass and 64 do not.
  const Case cases[] = {
      {"ns2", true},
      {"ns2.example.net", true},
      {"backup_1-b", true},
      {"", false},
      {"-ns2", false},
      {"ns2\"", false},
      {"ns2\\", false},
      {"ns 2", false},
      {"ns2;}", false},
      {"ns2\n", false},
      {std::string(64, 'a'), false},
      {std::string(63, 'a'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(checkSecondaryName(c.name).has_value(), c.ok) << c.name;
}

TEST(ReplicationChecks, CatalogZoneNames) {
  // value_or turns a refusal into an empty string, so it shows as a plain mismatch.
  EXPECT_EQ(catalogZoneName("Catalog.Example.").value_or(""), "catalog.example");
  for (const char* bad : {"", "cat\"alog.invalid", "a..b", "cat alog.invalid", "cat;alog"})
    EXPECT_FALSE(catalogZoneName(bad)) << bad;
}

}  // namespace
}  // namespace quorvane::replication
