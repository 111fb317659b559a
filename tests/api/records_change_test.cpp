#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <future>

#include "records_fixture.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

TEST_F(RecordsApi, CreateStoresTheRecordAndAnswersWithItsContentID) {
  makeZone("example.com");
  auto created =
      send("POST", "/api/v1/records",
           R"({"zone_id":"example.com","name":" www ","type":"mx","value":"mail.example.com",)"
           R"("priority":10})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_THAT(created.body,
              MatchesRegex(R"(\{"id":")" + zones::recordID("www", "MX", "mail.example.com", 3600) +
                           R"(","zone_id":"example.com","name":"www","type":"MX",)"
                           R"("value":"mail.example.com","ttl":3600,"priority":10,)"
                           R"("created_at":"[-0-9T:.+Z]+","updated_at":"[-0-9T:.+Z]+"\})"));

  auto stored = findRecord("example.com", "www", "MX");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->TTL, 3600);
  EXPECT_EQ(stored->Priority, 10);
  EXPECT_EQ(stored->ID, zones::recordID("www", "MX", "mail.example.com", 3600));

  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "CREATE_RECORD");
  EXPECT_EQ(entries[0].user, "token:legacy");
  EXPECT_EQ(entries[0].ip, "192.0.2.10");
  EXPECT_EQ(entries[0].zone, "example.com");
  EXPECT_EQ(entries[0].recordName, "www");
  EXPECT_EQ(entries[0].recordType, "MX");
  EXPECT_EQ(entries[0].detail, "mail.example.com");
}

// An NS record naming a host inside the zone gets its glue from the zone
// defaults; the glue is stored but is not part of the answer.
TEST_F(RecordsApi, InZoneNameServerRecordsGetGlueThatTheAnswerLeavesOut) {
  ASSERT_TRUE(zones::SaveZoneDefaults(mount, {.ServerIP = "192.0.2.99"}));
  makeZone("example.com");
  auto created =
      send("POST", "/api/v1/records",
           R"({"zone_id":"example.com","name":"sub","type":"NS","value":"ns9.example.com"})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(parsed(created).as_object().at("name").as_string(), "sub");
  auto glue = findRecord("example.com", "ns9", "A");
  ASSERT_TRUE(glue);
  EXPECT_EQ(glue->Value, "192.0.2.99");
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

// Every refusal of the single-record endpoints, with its exact body; none
// of them may touch the zone file or the audit log.
TEST_F(RecordsApi, RefusalsAnswerTheirStatusAndBodyAndChangeNothing) {
  makeZone("example.com", {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}});
  std::string www = zones::recordID("www", "A", "192.0.2.1", 300);
  std::string before = fileText(zoneFile("example.com"));
  std::string good = R"("name":"x","type":"A","value":"192.0.2.7")";
  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", "/api/v1/records", "not json", 400, R"("error":"invalid request")"},
      {"POST", "/api/v1/records", R"({"zone_id":"example.com","name":"x","type":"A"})", 400,
       R"({"detail":"value is required","error":"invalid request"})"},
      {"POST", "/api/v1/records", R"({"zone_id":"example.com",)" + good + R"(,"ttl":"1"})", 400,
       R"({"detail":"ttl: expected an integer","error":"invalid request"})"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"x","type":"soa","value":"y"})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"unsupported record type \"SOA\"","error":"invalid record"})"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"x","type":"A","value":"1.2.3"})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"A record value must be a valid IPv4 address","error":"invalid record"})"},
      {"POST", "/api/v1/records", R"({"zone_id":"example.com",)" + good + R"(,"ttl":-5})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"ttl cannot be negative","error":"invalid record"})"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"bad name","type":"A","value":"192.0.2.7"})", 400,
       R"("error":"invalid record")"},
      // Line breaks would end the record line and let the rest become records.
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"t","type":"TXT","value":"a\nevil IN A 192.0.2.66"})",
       400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"value contains control character '\\n'","error":"invalid record"})"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"x","type":"A","value":"192.0.2.7\n"})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"value contains control character '\\n'","error":"invalid record"})"},
      {"PUT", "/api/v1/records/" + www + "?zone=example.com",
       R"({"name":"www","type":"TXT","value":"x\r"})", 400, R"("code":"RECORD_INVALID_TYPE")"},
      // Numbers BIND cannot hold would stop it loading the whole zone.
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"@","type":"MX","value":"mx.example.com","priority":-1})",
       400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"priority must be from 0 to 65535, got -1","error":"invalid record"})"},
      {"PUT", "/api/v1/records/" + www + "?zone=example.com",
       R"({"name":"_s._tcp","type":"SRV","value":"sip.example.com","port":70000})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"port must be from 0 to 65535, got 70000","error":"invalid record"})"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"w","type":"CNAME","value":"example.net\t"})", 400,
       R"({"code":"RECORD_INVALID_TYPE","detail":"value contains control character '\\t'","error":"invalid record"})"},
      {"POST", "/api/v1/records", R"({"zone_id":"missing.com",)" + good + "}", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"missing.com","error":"zone not found"})"},
      {"POST", "/api/v1/records", R"({"zone_id":"../example.com",)" + good + "}", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"../example.com","error":"zone not found"})"},
      {"PUT", "/api/v1/records/" + www, "{" + good + "}", 400,
       R"({"detail":"","error":"zone query param required"})"},
      {"PUT", "/api/v1/records/" + www + "?zone=example.com", R"({"name":"www"})", 400,
       R"("error":"invalid request")"},
      {"PUT", "/api/v1/records/" + www + "?zone=missing.com", "{" + good + "}", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"missing.com","error":"zone not found"})"},
      {"PUT", "/api/v1/records/0000beef?zone=example.com", "{" + good + "}", 404,
       R"({"code":"RECORD_NOT_FOUND","detail":"0000beef","error":"record not found"})"},
      {"DELETE", "/api/v1/records/" + www, "", 400,
       R"({"detail":"","error":"zone query param required"})"},
      {"DELETE", "/api/v1/records/" + www + "?zone=..%2Fexample.com", "", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"../example.com","error":"zone not found"})"},
      {"DELETE", "/api/v1/records/0000beef?zone=example.com", "", 404,
       R"({"code":"RECORD_NOT_FOUND","detail":"0000beef","error":"record not found"})"},
      {"GET", "/api/v1/records?zone=missing.com", "", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"missing.com","error":"zone not found"})"},
  };
  for (const auto& c : cases) {
    auto response = send(c.method, c.target, c.body);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << " " << c.body;
    EXPECT_THAT(response.body, HasSubstr(c.answer)) << c.method << " " << c.target << " " << c.body;
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(RecordsApi, UnreadableZoneFilesAnswer500WithoutWriting) {
  makeZone("example.com");
  std::string id = zones::recordID("ns1", "A", "192.0.2.53", 3600);
  std::ofstream(zoneFile("example.com"), std::ios::app)
      << "long IN TXT \"" << std::string(70000, 'x') << "\"\n";
  std::string before = fileText(zoneFile("example.com"));
  struct Case {
    std::string method, target, body, error;
  } cases[] = {
      {"GET", "/api/v1/records?zone=example.com", "", "parse failed"},
      // Part of a zone would look like all of it.
      {"GET", "/api/v1/zones/example.com", "", "read zone failed"},
      {"POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"a","type":"A","value":"192.0.2.1"})",
       "read zone failed"},
      {"PUT", "/api/v1/records/" + id + "?zone=example.com",
       R"({"name":"a","type":"A","value":"192.0.2.1"})", "read zone failed"},
      {"DELETE", "/api/v1/records/" + id + "?zone=example.com", "", "read zone failed"},
  };
  for (const auto& c : cases) {
    auto response = send(c.method, c.target, c.body);
    EXPECT_EQ(response.status, 500) << c.method;
    EXPECT_THAT(
        response.body,
        MatchesRegex(
            R"(\{"detail":"reading [^"]+: line [0-9]+ is longer than 65536 bytes","error":")" +
            c.error + R"("\})"))
        << c.method;
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
}

TEST_F(RecordsApi, AFileTheWriterRefusesAnswersWriteZoneFailedAndStaysAsItWas) {
  makeZone("example.com");
  // A hand-edited line whose value holds a control character.
  std::ofstream(zoneFile("example.com"), std::ios::app) << "odd 300 IN A 192.0.2.9\x01\n";
  std::string before = fileText(zoneFile("example.com"));
  auto response = send("POST", "/api/v1/records",
                       R"({"zone_id":"example.com","name":"a","type":"A","value":"192.0.2.1"})");
  EXPECT_EQ(response.status, 500);
  EXPECT_THAT(response.body, StartsWith(R"({"detail":")"));
  EXPECT_THAT(response.body, HasSubstr(R"("error":"write zone failed")"));
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(RecordsApi, UpdateRewritesTheRecordAndAnswersUnderItsNewID) {
  makeZone("example.com", {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}});
  std::string oldID = zones::recordID("www", "A", "192.0.2.1", 300);
  auto updated = send("PUT", "/api/v1/records/" + oldID + "?zone=example.com",
                      R"({"name":"www","type":"a","value":"192.0.2.1","ttl":600})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_THAT(updated.body,
              MatchesRegex(R"(\{"id":")" + zones::recordID("www", "A", "192.0.2.1", 600) +
                           R"(","name":"www","type":"A","value":"192.0.2.1","ttl":600,)"
                           R"("created_at":"0001-01-01T00:00:00Z","updated_at":"[^"]+"\})"));
  auto stored = findRecord("example.com", "www", "A");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->TTL, 600);
  EXPECT_NE(stored->ID, oldID);
  EXPECT_EQ(stored->ID, zones::recordID("www", "A", "192.0.2.1", 600));
  // The old ID is gone.
  EXPECT_EQ(send("PUT", "/api/v1/records/" + oldID + "?zone=example.com",
                 R"({"name":"www","type":"A","value":"192.0.2.1"})")
                .status,
            404);
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "UPDATE_RECORD");
  EXPECT_EQ(entries[0].detail, "192.0.2.1");
}

TEST_F(RecordsApi, ACopyIsRefusedWhileCopiesInTheFileStayAddressable) {
  // A file may hold a record twice (BIND serves it once); each copy keeps its ID.
  RecordData dup{.Name = "dup", .Type = "TXT", .Value = "same", .TTL = 3600};
  makeZone("example.com", {dup, dup});
  std::string contentID = zones::recordID("dup", "TXT", "same", 3600);
  auto copy = send("POST", "/api/v1/records",
                   R"({"zone_id":"example.com","name":"dup","type":"TXT","value":"same"})");
  ASSERT_EQ(copy.status, 409) << copy.body;
  EXPECT_EQ(parsed(copy).as_object().at("error").as_string(), "record already exists");
  EXPECT_EQ(parsed(copy).as_object().at("code").as_string(), "RECORD_ALREADY_EXISTS");
  // One delete, one copy: the other stays, now alone under the plain ID.
  auto deleted = send("DELETE", "/api/v1/records/" + contentID + "-2?zone=Example.COM.");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, R"({"message":"record deleted"})");
  std::vector<std::string> left;
  for (const auto& record : recordsOf("example.com"))
    if (record.Name == "dup") left.push_back(record.ID);
  EXPECT_EQ(left, std::vector<std::string>{contentID});
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "DELETE_RECORD");
  EXPECT_EQ(entries[0].zone, "Example.COM.");
  EXPECT_EQ(entries[0].recordName, "dup");
  EXPECT_EQ(entries[0].detail, "same");
}

TEST_F(RecordsApi, AFailedReloadKeepsTheChangeAndBecomesTheWarning) {
  makeZone("example.com", {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}});
  reloadFails();
  auto created = send("POST", "/api/v1/records",
                      R"({"zone_id":"example.com","name":"a","type":"A","value":"192.0.2.2"})");
  ASSERT_EQ(created.status, 201);
  auto body = parsed(created).as_object();
  EXPECT_EQ(body.at("record").as_object().at("name").as_string(), "a");
  EXPECT_THAT(std::string(body.at("warning").as_string()),
              StartsWith("zone written but BIND reload failed: "));
  EXPECT_TRUE(findRecord("example.com", "a", "A"));

  std::string www = zones::recordID("www", "A", "192.0.2.1", 300);
  auto updated = send("PUT", "/api/v1/records/" + www + "?zone=example.com",
                      R"({"name":"www","type":"A","value":"192.0.2.9"})");
  EXPECT_EQ(updated.status, 200);
  EXPECT_THAT(
      updated.body,
      MatchesRegex(R"(\{"record":\{"id":")" + zones::recordID("www", "A", "192.0.2.9", 3600) +
                   R"(".*\},"warning":"zone written but BIND reload failed: .*)"));
  auto deleted = send("DELETE", "/api/v1/records/" + zones::recordID("a", "A", "192.0.2.2", 3600) +
                                    "?zone=example.com");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_THAT(
      deleted.body,
      MatchesRegex(
          R"(\{"message":"record deleted","warning":"zone written but BIND reload failed: .*)"));
}

// named-checkzone sees what the record checks cannot: a CNAME beside other
// data at one name. BIND would refuse the zone, so the change is refused and
// the file stays as it was.
TEST_F(RecordsApi, AChangeNamedCheckzoneRejectsIsRefusedAndTheFileKept) {
  makeZone("example.com", {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}});
  std::string before = fileText(zoneFile("example.com"));
  auto refused =
      send("POST", "/api/v1/records",
           R"({"zone_id":"example.com","name":"www","type":"CNAME","value":"other.example.net"})");
  ASSERT_EQ(refused.status, 400) << refused.body;
  auto body = parsed(refused).as_object();
  EXPECT_EQ(body.at("error").as_string(), "zone rejected by BIND");
  EXPECT_EQ(body.at("code").as_string(), "ZONE_REJECTED");
  EXPECT_THAT(std::string(body.at("detail").as_string()), HasSubstr("CNAME"));
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
}

// A zone that fails already takes changes, so it can be repaired step by
// step; the answer says why BIND refuses it.
TEST_F(RecordsApi, AZoneThatAlreadyFailsTakesChangesWithTheComplaintAsTheWarning) {
  makeZone("example.com", {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300},
                           {.Name = "www", .Type = "CNAME", .Value = "o.example.net", .TTL = 300}});
  auto created = send("POST", "/api/v1/records",
                      R"({"zone_id":"example.com","name":"y","type":"A","value":"192.0.2.2"})");
  ASSERT_EQ(created.status, 201) << created.body;
  std::string warning(parsed(created).as_object().at("warning").as_string());
  EXPECT_THAT(warning, StartsWith("named-checkzone rejected the zone: "));
  EXPECT_THAT(warning, HasSubstr("CNAME"));

  reloadFails();
  auto again = send("POST", "/api/v1/records",
                    R"({"zone_id":"example.com","name":"x","type":"A","value":"192.0.2.3"})");
  ASSERT_EQ(again.status, 201);
  // Two warnings come as a list, the zone check's first.
  auto both = parsed(again).as_object().at("warnings").as_array();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_THAT(std::string(both[0].as_string()), StartsWith("named-checkzone rejected the zone: "));
  EXPECT_THAT(std::string(both[1].as_string()),
              StartsWith("zone written but BIND reload failed: "));
}

// The answer carries the zone lock until the server has written it: no other
// change of the zone slips in before the client has seen this one.
TEST_F(RecordsApi, TheZoneStaysLockedUntilTheAnswerIsWritten) {
  makeZone("example.com");
  http::Request request =
      http::Request::make("POST", "/api/v1/records",
                          R"({"zone_id":"example.com","name":"a","type":"A","value":"192.0.2.1"})");
  request.clientAddress = "192.0.2.10";
  request.headers.add("X-API-Key", std::string(kTestAPIKey));
  http::Response unwritten = app->router().route(request);
  ASSERT_EQ(unwritten.status, 201) << unwritten.body;

  auto next = std::async(std::launch::async, [] { return zones::LockZone("Example.COM."); });
  EXPECT_EQ(next.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  unwritten.heldUntilWritten.clear();
  next.get();  // taken once the answer is gone
}

}  // namespace
}  // namespace quorvane::testing
