/*
 * Compares pairs of zone texts in two ways and expects both to agree. diffZoneTexts returns the
 * added and removed records themselves, while countDiff works on hashes of the two texts and
 * returns just the numbers. Each case in the table goes through both, so a rule such as ignoring
 * the serial has to hold in the record list and in the hashes alike.
 */
#include "zones/zone_diff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::zones {
namespace {

// Both sides of a case normally share this head, so its SOA and NS records cancel out and the
// expected lists hold just what the case is about.
constexpr std::string_view kHead =
    "$TTL 3600\n$ORIGIN example.com.\n"
    "@ IN SOA ns1.example.com. hostmaster.example.com. 2024010101 3600 900 604800 300\n"
    "@ IN NS ns1.example.com.\n";

// A case that is about the SOA passes its own head; the others vary the records alone.
std::string zoneText(std::string_view records, std::string_view head = kHead) {
  return std::string(head) + std::string(records);
}

// Puts each record into one line that can be compared and read in a failure message. The numbers
// that are set come before the value in the order of a zone file, so an SRV record shows as "10 20
// 5060 sip.example.com." and an A record shows none.
std::vector<std::string> shown(const std::vector<ReadRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) {
    std::string numbers;
    for (const auto& n : {r.Priority, r.Weight, r.Port})
      if (n) numbers += std::to_string(*n) + " ";
    out.push_back(r.Name + " " + std::to_string(r.TTL) + " " + r.Type + " " + numbers + r.Value);
  }
  return out;
}

// The added and removed lists hold lines in the form made by shown, in the order the diff returns
// them.
struct DiffCase {
  std::string what;
  std::string before, after;
  std::vector<std::string> added, removed;
};

class ZoneDiffCases : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ZoneDiffCases, ComparesAsBindReads) {
  const auto& c = GetParam();
  ZoneDiff diff = diffZoneTexts(c.before, c.after, "example.com");
  EXPECT_EQ(shown(diff.added), c.added) << c.what;
  EXPECT_EQ(shown(diff.removed), c.removed) << c.what;
  // The hash route has no records to show, so its counts are held against the lengths of the
  // expected lists.
  auto count = countDiff(comparisonHashes(c.before, "example.com"),
                         comparisonHashes(c.after, "example.com"));
  EXPECT_EQ(count.added, c.added.size()) << c.what;
  EXPECT_EQ(count.removed, c.removed.size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneDiffCases,
    ::testing::Values(
        DiffCase{"a relative host name and its absolute form are one record",
                 zoneText("@ MX 10 mail\nwww CNAME host\n"),
                 zoneText("@ MX 10 mail.example.com.\nwww.example.com. CNAME host.example.com.\n"),
                 {},
                 {}},
        DiffCase{"a TTL from $TTL and the same TTL written out are one record",
                 zoneText("www A 192.0.2.1\n"),
                 zoneText("www 3600 IN A 192.0.2.1\n"),
                 {},
                 {}},
        DiffCase{"owner names compare without case",
                 zoneText("WWW A 192.0.2.1\n"),
                 zoneText("www A 192.0.2.1\n"),
                 {},
                 {}},
        DiffCase{"a new serial alone changes nothing",
                 zoneText(""),
                 zoneText("",
                          "$TTL 3600\n$ORIGIN example.com.\n"
                          "@ IN SOA ns1.example.com. hostmaster.example.com. 2024010107 3600 "
                          "900 604800 300\n@ IN NS ns1.example.com.\n"),
                 {},
                 {}},
        DiffCase{"a changed mailbox shows the SOA on both sides",
                 zoneText(""),
                 zoneText("",
                          "$TTL 3600\n$ORIGIN example.com.\n"
                          "@ IN SOA ns1.example.com. admin.example.com. 2024010102 3600 900 "
                          "604800 300\n@ IN NS ns1.example.com.\n"),
                 {"example.com. 3600 SOA ns1.example.com. admin.example.com. 2024010102 3600 900 "
                  "604800 300"},
                 {"example.com. 3600 SOA ns1.example.com. hostmaster.example.com. 2024010101 3600 "
                  "900 604800 300"}},
        DiffCase{"$ORIGIN below the zone makes owners absolute",
                 zoneText("$ORIGIN sub.example.com.\nwww A 192.0.2.1\n"),
                 zoneText("www.sub A 192.0.2.2\n"),
                 {"www.sub.example.com. 3600 A 192.0.2.2"},
                 {"www.sub.example.com. 3600 A 192.0.2.1"}},
        DiffCase{"a changed TTL is a record removed and one added",
                 zoneText("www 300 A 192.0.2.1\n"),
                 zoneText("www 600 A 192.0.2.1\n"),
                 {"www.example.com. 600 A 192.0.2.1"},
                 {"www.example.com. 300 A 192.0.2.1"}},
        DiffCase{"an exact copy counts once, as in BIND",
                 zoneText("www A 192.0.2.1\nwww A 192.0.2.1\n"),
                 zoneText("www A 192.0.2.1\n"),
                 {},
                 {}},
        DiffCase{"MX preference and SRV numbers are part of the record",
                 zoneText("@ MX 10 mail\n_sip._tcp SRV 10 20 5060 sip\n"),
                 zoneText("@ MX 20 mail\n_sip._tcp SRV 10 20 5061 sip\n"),
                 {"_sip._tcp.example.com. 3600 SRV 10 20 5061 sip.example.com.",
                  "example.com. 3600 MX 20 mail.example.com."},
                 {"_sip._tcp.example.com. 3600 SRV 10 20 5060 sip.example.com.",
                  "example.com. 3600 MX 10 mail.example.com."}},
        DiffCase{"against an empty zone everything is added",
                 "",
                 zoneText("www A 192.0.2.1\n"),
                 {"example.com. 3600 NS ns1.example.com.",
                  "example.com. 3600 SOA ns1.example.com. hostmaster.example.com. 2024010101 3600 "
                  "900 604800 300",
                  "www.example.com. 3600 A 192.0.2.1"},
                 {}}));

}  // namespace
}  // namespace quorvane::zones
