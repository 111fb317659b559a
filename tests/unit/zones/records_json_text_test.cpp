// The hand-written records answer must be byte for byte what serializing the
// document form gives, escapes included.

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "zones/model_json.hpp"
#include "zones/records_json_text.hpp"

namespace quorvane::zones {
namespace {

// Takes in NUL, the control characters and the bytes from 0x80 up, which in this order are not
// valid UTF-8. The counter is an int because an 8-bit one would wrap before reaching 256 and never
// end the loop.
std::string everyByte() {
  std::string out;
  for (int c = 0; c < 256; ++c) out += char(c);
  return out;
}

StampedRecords stamped(const Records& records, std::string_view zone) {
  StampedRecords out;
  for (const auto& r : records) out.push_back({r, std::string(zone)});
  return out;
}

// Gives the reference text: the records go through the document form and the general serializer,
// so the expected escapes are never spelled out by hand.
std::string viaDocument(const Records& records, std::string_view zone) {
  return json::serialize(toJson(stamped(records, zone)));
}

Records sampleRecords() {
  // Well-formed multi-byte text stands beside sequences that UTF-8 forbids, because both writers
  // must also agree on what they put in place of broken bytes.
  const std::string values[] = {
      "192.0.2.1",
      everyByte(),
      "quote \" backslash \\ slash / <script>&amp;</script>",
      "\xE2\x80\xA8 line \xE2\x80\xA9 paragraph \xC3\xA9 \xF0\x9F\x98\x80",
      "\xC0\xAF overlong \xED\xA0\x80 surrogate \xF4\x90\x80\x80 too high \xE2\x82 cut",
      "",
  };
  Records records;
  for (const auto& value : values)
    records.push_back({{.Name = "www", .Type = "TXT", .Value = value}});
  // A negative TTL and a priority of zero are given outright, while the TXT records above leave
  // those fields at their defaults. A writer that confused zero with "not set" would differ here.
  DNSRecord srv{{.Name = "@",
                 .Type = "SRV",
                 .Value = "sip.example.com.",
                 .TTL = -1,
                 .Priority = 0,
                 .Weight = 5,
                 .Port = 5060}};
  srv.ID = "0a1b2c3d";
  records.push_back(srv);
  DNSRecord mx{{.Name = "mail", .Type = "MX", .Value = "mx", .TTL = 300, .Priority = 10}};
  mx.ID = "ffffffff";
  records.push_back(mx);
  return records;
}

TEST(RecordsJsonText, MatchesTheDocumentSerializer) {
  Records records = sampleRecords();
  // The zone name is written into the output too, so it gets its own markup characters, quote and
  // invalid byte.
  for (std::string_view zone : {"", "example.com", "<odd>\"zone\xFF"}) {
    EXPECT_EQ(recordsJson(records, zone), viaDocument(records, zone)) << zone;
  }
  EXPECT_EQ(recordsJson(Records{}), "[]");
}

TEST(RecordsJsonText, SeveralZonesMakeOneArray) {
  Records records = sampleRecords();
  // The eight samples are split into two and six, keeping their order, since the joined array must
  // list them in that same order.
  Records one(records.begin(), records.begin() + 2);
  Records other(records.begin() + 2, records.end());
  StampedRecords both = stamped(one, "a.example");
  for (auto& r : stamped(other, "<b>.example")) both.push_back(r);

  // Zones without records stand first and between the others, where a comma written per zone
  // instead of per record would break the array.
  std::vector<ZoneRecords> zones{
      {"empty.example", {}}, {"a.example", one}, {"none.example", {}}, {"<b>.example", other}};
  EXPECT_EQ(recordsJson(zones), json::serialize(toJson(both)));
  EXPECT_EQ(recordsJson(std::vector<ZoneRecords>{}), "[]");
  EXPECT_EQ(recordsJson(std::vector<ZoneRecords>{{"a.example", {}}}), "[]");
}

}  // namespace
}  // namespace quorvane::zones
