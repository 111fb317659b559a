#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records_fixture.hpp"
#include "zones/trash.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST_F(RecordsApi, BulkCreateStoresTheValidItemsAndReportsTheOthers) {
  makeZone("example.com");
  auto response = send("POST", "/api/v1/records/bulk", R"({"zone_id":"example.com","records":[
      {"name":"a","type":"a","value":"192.0.2.1","ttl":0,"zone_id":"other.com"},
      {"name":"s","type":"SOA","value":"x"},
      {"name":"mx","type":"MX","value":"mail.example.com","priority":5,"ttl":300},
      null]})");
  ASSERT_EQ(response.status, 201) << response.body;
  auto body = parsed(response).as_object();
  EXPECT_EQ(body.at("created").as_int64(), 2);
  EXPECT_EQ(body.at("skipped").as_array(),
            boost::json::array({R"(record[1]: unsupported record type "SOA")",
                                R"(record[3]: unsupported record type "")"}));
  const auto& records = body.at("records").as_array();
  ASSERT_EQ(records.size(), 2u);
  std::string first(records[0].as_object().at("id").as_string());
  std::string second(records[1].as_object().at("id").as_string());
  // Content IDs: the ones every later read, update and delete uses.
  EXPECT_EQ(first, zones::recordID("a", "A", "192.0.2.1", 3600));
  EXPECT_EQ(second, zones::recordID("mx", "MX", "mail.example.com", 300));
  EXPECT_EQ(findRecord("example.com", "a", "A")->ID, first);
  EXPECT_EQ(records[0].as_object().at("zone_id").as_string(), "example.com");
  EXPECT_EQ(records[0].as_object().at("ttl").as_int64(), 3600);
  EXPECT_EQ(records[1].as_object().at("priority").as_int64(), 5);

  EXPECT_TRUE(findRecord("example.com", "a", "A"));
  EXPECT_TRUE(findRecord("example.com", "mx", "MX"));
  EXPECT_FALSE(std::filesystem::exists(mount / "o"));
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "BULK_CREATE_RECORDS");
  EXPECT_EQ(entries[0].zone, "example.com");
  EXPECT_EQ(entries[0].detail, "created 2 records");
}

TEST_F(RecordsApi, BulkRefusalsChangeNothing) {
  makeZone("example.com");
  std::string before = fileText(zoneFile("example.com"));
  struct Case {
    std::string target, body;
    int status;
    std::string answer;
  } cases[] = {
      {"/api/v1/records/bulk", "[]", 400, R"("error":"invalid request")"},
      {"/api/v1/records/bulk", R"({"zone_id":"example.com","records":[{"ttl":"x"}]})", 400,
       R"({"detail":"records[0]: ttl: expected an integer","error":"invalid request"})"},
      {"/api/v1/records/bulk", R"({"records":[{"name":"a","type":"A","value":"192.0.2.1"}]})", 400,
       R"({"detail":"","error":"zone_id is required"})"},
      {"/api/v1/records/bulk", R"({"zone_id":"example.com","records":[]})", 400,
       R"({"detail":"","error":"records array is empty"})"},
      {"/api/v1/records/bulk", R"({"zone_id":"nope.com","records":[{"name":"a"}]})", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"nope.com","error":"zone not found"})"},
      {"/api/v1/records/bulk",
       R"({"zone_id":"example.com","records":[{"name":"a","type":"TXT","value":"x\ny"},{"type":"A"},{"name":"b","type":"A","value":"192.0.2.1","ttl":-1}]})",
       400,
       R"({"details":["record[0]: value contains control character '\\n'",)"
       R"x("record[1]: record name is required (use @ for apex)","record[2]: ttl cannot be negative"],)x"
       R"("error":"all records invalid"})"},
      {"/api/v1/records/bulk-delete", R"({"ids":["x"]})", 400,
       R"({"detail":"","error":"zone is required"})"},
      {"/api/v1/records/bulk-delete", R"({"zone":"example.com","ids":[]})", 400,
       R"({"detail":"","error":"ids array is empty"})"},
      {"/api/v1/records/bulk-delete", R"({"zone":"example.com","ids":[1]})", 400,
       R"("error":"invalid request")"},
      {"/api/v1/records/bulk-delete", R"({"zone":"../example.com","ids":["x"]})", 404,
       R"("code":"ZONE_NOT_FOUND")"},
      {"/api/v1/records/bulk-delete", R"({"zone":"example.com","ids":["x","y"]})", 404,
       R"({"code":"RECORD_NOT_FOUND","detail":"","error":"no matching records found"})"},
  };
  for (const auto& c : cases) {
    auto response = send("POST", c.target, c.body);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_THAT(response.body, HasSubstr(c.answer)) << c.body;
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(RecordsApi, BulkDeleteRemovesEveryNamedRecordAndTrashesEachOne) {
  makeZone("example.com", {{.Name = "a", .Type = "A", .Value = "192.0.2.1", .TTL = 300},
                           {.Name = "b", .Type = "TXT", .Value = "two", .TTL = 300},
                           {.Name = "b", .Type = "TXT", .Value = "two", .TTL = 300},
                           {.Name = "c", .Type = "A", .Value = "192.0.2.3", .TTL = 300}});
  std::string a = zones::recordID("a", "A", "192.0.2.1", 300);
  std::string b = zones::recordID("b", "TXT", "two", 300);
  // The second copy of b is listed under its own ID.
  auto response = send("POST", "/api/v1/records/bulk-delete",
                       R"({"zone":"example.com","ids":[")" + a + R"(",")" + b + R"(",")" + b +
                           R"(-2",")" + a + R"(","0000beef"]})");
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body, R"({"deleted":3})");
  EXPECT_FALSE(findRecord("example.com", "a", "A"));
  EXPECT_FALSE(findRecord("example.com", "b", "TXT"));
  EXPECT_TRUE(findRecord("example.com", "c", "A"));

  auto trash = zones::LoadDeleted(mount, "example.com");
  ASSERT_TRUE(trash);
  std::vector<std::string> ids;
  for (const auto& entry : *trash) {
    ids.push_back(entry.ID);
    EXPECT_EQ(entry.DeletedBy, "token:legacy");
  }
  EXPECT_THAT(ids, ElementsAre(b + "-2", b, a));  // newest first
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "BULK_DELETE_RECORDS");
  EXPECT_EQ(entries[0].detail, "deleted 3 records");
}

TEST_F(RecordsApi, BulkDeleteOfEightyRecordsKeepsTheFiftyNewestInTheTrash) {
  std::vector<RecordData> records;
  std::vector<std::string> ids;
  for (int n = 0; n < 80; ++n) {
    records.push_back(
        {.Name = "h" + std::to_string(n), .Type = "A", .Value = "192.0.2.1", .TTL = 300});
    ids.push_back(zones::recordID(records.back().Name, "A", "192.0.2.1", 300));
  }
  makeZone("example.com", records);
  boost::json::object body{{"zone", "example.com"},
                           {"ids", boost::json::array(ids.begin(), ids.end())}};
  auto response = send("POST", "/api/v1/records/bulk-delete", json::serialize(body));
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"deleted":80})");
  auto trash = zones::LoadDeleted(mount, "example.com");
  ASSERT_TRUE(trash);
  ASSERT_EQ(trash->size(), 50u);
  EXPECT_EQ(trash->front().Name, "h79");
  EXPECT_EQ(trash->back().Name, "h30");
}

}  // namespace
}  // namespace quorvane::testing
