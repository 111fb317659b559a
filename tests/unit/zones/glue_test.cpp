/*
 * Checks how names are placed relative to a zone and when EnsureGlue adds an address record for a
 * name server. The first table feeds each name and zone to both IsInZone and RelativeName. The
 * glue tests then look at the returned record list together with the result that explains the
 * decision, since a refusal must leave the records as they were.
 */
#include "zones/glue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::zones {
namespace {

// For a name outside the zone, relative is the name unchanged; for the zone's own name it is "@".
struct NameCase {
  std::string name;
  std::string zone;
  bool inZone;
  std::string relative;
};

class ZoneNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ZoneNamesTest, InZoneAndRelative) {
  const auto& c = GetParam();
  EXPECT_EQ(IsInZone(c.name, c.zone), c.inZone) << c.name << " in " << c.zone;
  EXPECT_EQ(RelativeName(c.name, c.zone), c.relative) << c.name << " in " << c.zone;
}

// Letter case, surrounding blanks and a final dot do not affect membership, and "NS1.Example.com."
// comes back as lower-case "ns1". A match must start at a label boundary, so "myexample.com" is
// outside "example.com". An empty zone, or " . " which reduces to one, contains no name here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneNamesTest,
    ::testing::Values(NameCase{"ns1.example.com.", "example.com", true, "ns1"},
                      NameCase{"NS1.Example.com.", "example.com", true, "ns1"},
                      NameCase{"example.com", "Example.COM.", true, "@"},
                      NameCase{" a.b.example.com ", "example.com", true, "a.b"},
                      NameCase{"ns1.example.net", "example.com", false, "ns1.example.net"},
                      NameCase{"myexample.com", "example.com", false, "myexample.com"},
                      NameCase{"com", "example.com", false, "com"},
                      NameCase{"", "example.com", false, ""},
                      NameCase{"ns1.example.com", "", false, "ns1.example.com"},
                      NameCase{"ns1.example.com", " . ", false, "ns1.example.com"}));

// The TTL of 300 differs from the 3600 that EnsureGlue gives its own record, so the two cannot be
// confused in a comparison.
DNSRecord record(std::string name, std::string type, std::string value) {
  return DNSRecord{
      {.Name = std::move(name), .Type = std::move(type), .Value = std::move(value), .TTL = 300}};
}

TEST(EnsureGlueTest, AppendsGlueOnceForInZoneNameServer) {
  Records records{record("@", "MX", "mail")};
  auto first = EnsureGlue(records, "example.com", "ns1.example.com", "192.0.2.10");
  EXPECT_TRUE(first.result.Created);
  EXPECT_EQ(first.result.Name, "ns1");
  EXPECT_EQ(first.result.IP, "192.0.2.10");
  EXPECT_EQ(first.result.Reason, "");
  ASSERT_EQ(first.records.size(), 2u);
  // Existing records keep their place and the glue is added at the end.
  EXPECT_EQ(first.records[0], records[0]);
  EXPECT_EQ(first.records[1],
            (DNSRecord{{.Name = "ns1", .Type = "A", .Value = "192.0.2.10", .TTL = 3600}}));

  // The first call's output is fed back in, this time with a final dot on the name server. The dot
  // must not hide the match, or each call would add another copy.
  auto second = EnsureGlue(first.records, "example.com", "ns1.example.com.", "192.0.2.10");
  EXPECT_FALSE(second.result.Created);
  EXPECT_EQ(second.result.Reason, "glue already present");
  EXPECT_EQ(second.records, first.records);
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. glueName is compared only when a record is expected.
struct GlueCase {
  std::string label;
  Records records;
  std::string nameserver;
  std::string serverIP;
  std::string reason;  // empty: a record is created
  std::string glueName;
};

class EnsureGlueCases : public ::testing::TestWithParam<GlueCase> {};

TEST_P(EnsureGlueCases, DecidesAsExpected) {
  const auto& c = GetParam();
  auto outcome = EnsureGlue(c.records, "example.com", c.nameserver, c.serverIP);
  EXPECT_EQ(outcome.result.Reason, c.reason);
  EXPECT_EQ(outcome.result.Created, c.reason.empty());
  if (c.reason.empty()) {
    ASSERT_EQ(outcome.records.size(), c.records.size() + 1);
    EXPECT_EQ(outcome.records.back().Name, c.glueName);
    EXPECT_EQ(outcome.records.back().Value, c.serverIP);
  } else {
    // A refusal hands the records back unchanged.
    EXPECT_EQ(outcome.records, c.records);
  }
}

// An AAAA record counts as glue even though the server address is IPv4, and its owner matches
// without regard to case. A CNAME at the same name does not count, nor does type "a", because
// types are compared exactly. A server IP of blanks is treated as not configured. The owner is
// written relative to the zone: "@" for the apex, "a.ns" for the deeper name.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnsureGlueCases,
    ::testing::Values(
        GlueCase{"OutOfZone", {}, "ns1.example.net", "192.0.2.10", "ns target is out-of-zone", ""},
        GlueCase{"NoServerIP", {}, "ns1.example.com", "  ", "server IP not configured", ""},
        GlueCase{"ExistingAAAAOtherCase",
                 {record("NS1", "AAAA", "2001:db8::1")},
                 "ns1.example.com",
                 "192.0.2.10",
                 "glue already present",
                 ""},
        GlueCase{"CnameIsNoGlue",
                 {record("ns1", "CNAME", "x")},
                 "ns1.example.com",
                 "192.0.2.10",
                 "",
                 "ns1"},
        GlueCase{"TypeComparedExactly",
                 {record("ns1", "a", "192.0.2.1")},
                 "ns1.example.com",
                 "192.0.2.10",
                 "",
                 "ns1"},
        GlueCase{"ApexNameServer", {}, "example.com.", "192.0.2.10", "", "@"},
        GlueCase{"DeepName", {}, "a.ns.Example.COM", "192.0.2.10", "", "a.ns"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quorvane::zones
