#include "zones/record_id.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zones/model.hpp"
#include "zones/record_id_readback.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Holder {
  std::string ID;
};

std::vector<std::string> disambiguated(const std::vector<std::string>& ids) {
  std::vector<Holder> holders;
  for (const auto& id : ids) holders.push_back({id});
  disambiguateIDs(holders);
  std::vector<std::string> out;
  for (const auto& h : holders) out.push_back(h.ID);
  return out;
}

std::vector<std::string> idsOf(const Records& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.ID);
  return out;
}

TEST(RecordIDs, LaterHoldersOfAnIDGetTheFirstFreeSuffix) {
  struct Case {
    std::vector<std::string> in, out;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}},
           {{"a", "b", "c"}, {"a", "b", "c"}},
           {{"a", "a", "a"}, {"a", "a-2", "a-3"}},
           {{"a", "b", "a", "b"}, {"a", "b", "a-2", "b-2"}},
           // A suffix never takes an ID something already holds.
           {{"a", "a-2", "a"}, {"a", "a-2", "a-3"}},
           {{"a-2", "a", "a"}, {"a-2", "a", "a-3"}},
       }) {
    EXPECT_EQ(disambiguated(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(RecordIDs, TheIndexFindsOneHolderOrSaysWhyNot) {
  std::vector<Holder> items{{"a"}, {"b"}, {"b"}};
  auto index = IDIndex::of(items);
  EXPECT_EQ(index.find("a").value(), 0u);
  EXPECT_EQ(index.find("c").error().kind, ErrorKind::NotFound);
  EXPECT_EQ(index.find("b").error().kind, ErrorKind::Conflict);
  EXPECT_EQ(index.find("A").error().kind, ErrorKind::NotFound);  // exact match only
}

// Two different records of this zone hash alike; a listing still tells
// them apart, and so it does exact copies. Other IDs stay plain.
TEST(RecordIDs, ReadingAZoneGivesEveryRecordItsOwnID) {
  ASSERT_EQ(recordID("q4usx9ez", "A", "192.0.2.1", 3600), "89dabcf5");
  ASSERT_EQ(recordID("a554mfcj", "A", "192.0.2.1", 3600), "89dabcf5");
  auto read = parseZoneText(
      "$ORIGIN example.test.\n$TTL 3600\n"
      "@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
      "q4usx9ez IN A 192.0.2.1\n"
      "www IN A 192.0.2.2\n"
      "a554mfcj IN A 192.0.2.1\n"
      "dup IN TXT \"same\"\n"
      "dup IN TXT \"same\"\n",
      "example.test");
  ASSERT_FALSE(read.error);
  std::string dup = recordID("dup", "TXT", "same", 3600);
  EXPECT_THAT(idsOf(read.records), ElementsAre("89dabcf5", recordID("www", "A", "192.0.2.2", 3600),
                                               "89dabcf5-2", dup, dup + "-2"));
}

// What a client sends is normalised on its way into the file; the ID a
// change answers is the one a listing will show.
TEST(RecordIDs, ListedIDsAreThoseOfTheRecordsAsReadBack) {
  Records records{
      {{.Name = "www.example.test.", .Type = "A", .Value = "192.0.2.1", .TTL = 3600}},
      {{.Name = "txt", .Type = "TXT", .Value = "\"quoted\"", .TTL = 60}},
      {{.Name = "alias", .Type = "CNAME", .Value = "target.example.test.", .TTL = 60}},
      {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 3600}},
  };
  auto ids = listedIDs(records, "example.test");
  ASSERT_TRUE(ids) << ids.error().message;
  std::string www = recordID("www", "A", "192.0.2.1", 3600);
  EXPECT_THAT(
      *ids, ElementsAreArray({www, recordID("txt", "TXT", "quoted", 60),
                              recordID("alias", "CNAME", "target.example.test", 60), www + "-2"}));
}

// Records read from the file count as read; a new one that reads back as a
// copy of one of them follows it under a suffix.
TEST(RecordIDs, ListedIDsOfReadAndNewRecordsTogether) {
  auto read = parseZoneText(
      "$ORIGIN example.test.\n$TTL 3600\n"
      "@ IN SOA ns1 hostmaster 1 3600 900 604800 300\n"
      "@ IN NS ns1\n"
      "www 3600 IN A 192.0.2.1\n",
      "example.test");
  ASSERT_EQ(read.records.size(), 2u);
  Records records = read.records;
  records.push_back(
      {{.Name = "www.example.test.", .Type = "A", .Value = "192.0.2.1", .TTL = 3600}});
  auto ids = listedIDs(records, "example.test");
  ASSERT_TRUE(ids) << ids.error().message;
  std::string www = recordID("www", "A", "192.0.2.1", 3600);
  EXPECT_THAT(*ids, ElementsAreArray({read.records[0].ID, www, www + "-2"}));
}

}  // namespace
}  // namespace quorvane::zones
