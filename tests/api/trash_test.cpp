/*
 * Deletes, lists and restores one MX record through the API and checks the zone, its trash and the
 * audit log after each stage. A delete moves the record from the zone to the trash, and a restore
 * moves it back, so the tests compare both sides. Several tests depend on record IDs being derived
 * from a record's content: deleting, recreating and deleting the same record leaves equal entries
 * that only a suffix tells apart. The failure tests damage the trash or the zone file directly and
 * check that the entry or the broken file stays as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records_fixture.hpp"
#include "zones/trash.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class RecordTrash : public RecordsApi {
 protected:
  // The base is set up first because makeZone writes into the environment it prepares.
  void SetUp() override {
    RecordsApi::SetUp();
    makeZone(
        "example.com",
        {{.Name = "mx", .Type = "MX", .Value = "mail.example.com", .TTL = 300, .Priority = 20}});
  }
  // Computed from name, type, value and TTL; the priority is not part of it. The tests can
  // therefore name the record without asking the API for its ID.
  std::string mxID = zones::recordID("mx", "MX", "mail.example.com", 300);
  std::string trashURL = "/api/v1/zones/example.com/deleted-records";
};

TEST_F(RecordTrash, ADeletedRecordIsListedAndRestoredWithEverythingItHad) {
  EXPECT_EQ(send("GET", trashURL).body, "[]");
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com").status, 200);
  EXPECT_FALSE(findRecord("example.com", "mx", "MX"));

  auto listed = send("GET", trashURL);
  EXPECT_EQ(listed.status, 200);
  // MatchesRegex must match the whole body, so an extra or reordered field fails the test. Only
  // the time of deletion is left open.
  EXPECT_THAT(listed.body, MatchesRegex(R"(\[\{"id":")" + mxID +
                                        R"(","name":"mx","type":"MX","value":"mail.example.com",)"
                                        R"("ttl":300,"priority":20,"deleted_at":"[^"]+",)"
                                        R"("deleted_by":"token:legacy"\}\])"));

  auto restored = send("POST", trashURL + "/" + mxID + "/restore");
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_THAT(restored.body,
              MatchesRegex(
                  R"(\{"record":\{"id":")" + mxID +
                  R"(","zone_id":"example.com","name":"mx","type":"MX","value":"mail.example.com",)"
                  R"("ttl":300,"priority":20,"created_at":"[^"]+","updated_at":"[^"]+"\}\})"));
  auto stored = findRecord("example.com", "mx", "MX");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ID, mxID);
  EXPECT_EQ(stored->Priority, 20);
  EXPECT_EQ(send("GET", trashURL).body, "[]");
  // An empty result means the zone file written by the restore still passes the zone check.
  EXPECT_EQ(checkzoneProblems("example.com"), "");
  auto entries = auditEntries();
  // One entry for the delete and one for the restore, newest first; the listings in between add
  // none.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].action, "RESTORE_RECORD");
  EXPECT_EQ(entries[0].zone, "example.com");
  EXPECT_EQ(entries[0].recordName, "mx");
  EXPECT_EQ(entries[0].recordType, "MX");
  EXPECT_EQ(entries[0].detail, "mail.example.com");
}

TEST_F(RecordTrash, RestoreTakesOnlyTheNewestOfTwoEqualEntries) {
  // Has the same name, type, value and TTL as the zone's first record, so the recreated record
  // gets mxID again and its deletion leaves a second entry under that ID.
  std::string body =
      R"({"zone_id":"example.com","name":"mx","type":"MX","value":"mail.example.com","ttl":300,"priority":20})";
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com").status, 200);
  ASSERT_EQ(send("POST", "/api/v1/records", body).status, 201);
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com").status, 200);
  auto before = zones::LoadDeleted(mount, "example.com");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->size(), 2u);

  // Listed apart: the older entry under a suffix.
  EXPECT_EQ(before->front().ID, mxID);
  EXPECT_EQ(before->back().ID, mxID + "-2");

  ASSERT_EQ(send("POST", trashURL + "/" + mxID + "/restore").status, 200);
  auto after = zones::LoadDeleted(mount, "example.com");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 1u);
  // The newest entry, front(), was the one restored, so the entry left over must carry the
  // deletion time of the former back().
  EXPECT_EQ(after->front().DeletedAt, before->back().DeletedAt);
  EXPECT_EQ(after->front().ID, mxID);  // alone again, under its plain ID
  // Restoring the other entry while the record is back gives two copies,
  // each listed under its own ID.
  ASSERT_EQ(send("POST", trashURL + "/" + mxID + "/restore").status, 200);
  std::vector<std::string> copies;
  for (const auto& record : recordsOf("example.com"))
    if (record.Name == "mx") copies.push_back(record.ID);
  // The record restored first keeps the plain ID and the equal copy after it gets "-2", so each
  // can still be addressed.
  EXPECT_THAT(copies, ElementsAre(mxID, mxID + "-2"));
}

TEST_F(RecordTrash, RefusedRestoresAnswerTheirBodyAndKeepTheTrash) {
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com").status, 200);
  auto trashFile = *zones::deletedPath(mount, "example.com");
  // The raw text is kept rather than the listing, so even a rewrite with the same entries in
  // another form would show.
  std::string trash = fileText(trashFile);
  // In the last case %2F does not split the path when the route is matched. It is decoded
  // afterwards, so the handler sees "../example.com" as one zone name and answers as for an
  // unknown zone.
  struct Case {
    std::string method, target;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", trashURL + "/0000beef/restore", 404,
       R"({"code":"RECORD_NOT_FOUND","detail":"0000beef","error":"deleted record not found"})"},
      {"POST", "/api/v1/zones/missing.com/deleted-records/" + mxID + "/restore", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"missing.com","error":"zone not found"})"},
      {"GET", "/api/v1/zones/missing.com/deleted-records", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"missing.com","error":"zone not found"})"},
      {"GET", "/api/v1/zones/..%2Fexample.com/deleted-records", 404,
       R"({"code":"ZONE_NOT_FOUND","detail":"../example.com","error":"zone not found"})"},
  };
  for (const auto& c : cases) {
    auto response = send(c.method, c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(response.body, c.answer) << c.target;
  }
  EXPECT_EQ(fileText(trashFile), trash);
}

TEST_F(RecordTrash, AnUndecodableTrashAnswers500AndDeletesStillSucceed) {
  auto trashFile = *zones::deletedPath(mount, "example.com");
  std::ofstream(trashFile) << "{not json";
  auto listed = send("GET", trashURL);
  EXPECT_EQ(listed.status, 500);
  EXPECT_THAT(listed.body,
              MatchesRegex(R"(\{"detail":".+","error":"read deleted-records failed"\})"));
  // Restoring needs the trash before it can touch the zone, so it fails as the listing does. A
  // delete does not depend on the trash and goes through below.
  EXPECT_EQ(send("POST", trashURL + "/" + mxID + "/restore").status, 500);
  // The record goes and the answer says it could not be kept; the broken
  // trash is left as it was.
  auto deleted = send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_THAT(deleted.body, HasSubstr("could not be kept in the trash"));
  EXPECT_FALSE(findRecord("example.com", "mx", "MX"));
  EXPECT_EQ(fileText(trashFile), "{not json");
}

// A restore that cannot write the zone puts the entry back, so nothing is lost.
TEST_F(RecordTrash, AFailedRestoreLeavesTheEntryInTheTrash) {
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + mxID + "?zone=example.com").status, 200);
  std::string trash = send("GET", trashURL).body;
  // One line of 70000 characters makes the zone fail to read, so this restore stops before it has
  // anything to write.
  std::ofstream(zoneFile("example.com"), std::ios::app) << std::string(70000, 'x') << "\n";
  auto unreadable = send("POST", trashURL + "/" + mxID + "/restore");
  EXPECT_EQ(unreadable.status, 500);
  EXPECT_THAT(unreadable.body, MatchesRegex(R"(\{"detail":".+","error":"read zone failed"\})"));
  EXPECT_EQ(send("GET", trashURL).body, trash);

  // Starts again from a readable zone. The control byte added next gets past the reading and fails
  // at the writing, the later of the two stages, as the different error text shows.
  makeZone("example.com");
  std::ofstream(zoneFile("example.com"), std::ios::app) << "odd 300 IN A 192.0.2.9\x01\n";
  auto unwritable = send("POST", trashURL + "/" + mxID + "/restore");
  EXPECT_EQ(unwritable.status, 500);
  EXPECT_THAT(unwritable.body, MatchesRegex(R"(\{"detail":".+","error":"write zone failed"\})"));
  EXPECT_EQ(send("GET", trashURL).body, trash);
}

}  // namespace
}  // namespace quorvane::testing
