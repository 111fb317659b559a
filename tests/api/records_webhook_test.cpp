/*
 * Follows record changes from the API to a webhook receiver on loopback. The first test creates,
 * updates and deletes one record and compares the delivered payloads whole; the second makes bulk
 * changes and a restore and expects no delivery. Both register the hook before changing records,
 * and wait for the webhook store to go idle before looking at what arrived.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records_fixture.hpp"
#include "unit/observe/webhook_receiver.hpp"

namespace quorvane::testing {
namespace {

using ::testing::MatchesRegex;

// The record events as a registered webhook on loopback receives them.
TEST_F(RecordsApi, RecordEventsCarryTheirPayloadAndActor) {
  LoopbackReceiver receiver;
  ASSERT_TRUE(webhookStore->Create("all", receiver.url("/all"), "", {}));
  makeZone("example.com");

  auto created =
      send("POST", "/api/v1/records",
           R"({"zone_id":"example.com","name":"www","type":"a","value":"192.0.2.1","ttl":300})");
  ASSERT_EQ(created.status, 201);
  std::string creationID(parsed(created).as_object().at("id").as_string());
  std::string contentID = zones::recordID("www", "A", "192.0.2.1", 300);
  // The ID follows from name, type, value and TTL, with the type in upper case: the request sent
  // "a", yet the ID of "A" comes back.
  EXPECT_EQ(creationID, contentID);
  ASSERT_EQ(send("PUT", "/api/v1/records/" + contentID + "?zone=example.com",
                 R"({"name":"www","type":"A","value":"192.0.2.2","ttl":300})")
                .status,
            200);
  // A new value means a new ID, so the delete has to use the one worked out from 192.0.2.2.
  std::string updatedID = zones::recordID("www", "A", "192.0.2.2", 300);
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + updatedID + "?zone=example.com").status, 200);
  webhookStore->waitIdle();

  auto bodies = receiver.requestsTo("/all");
  ASSERT_EQ(bodies.size(), 3u);
  // Looks a payload up by its event name, so the order of arrival does not matter. The empty
  // string for a missing event then fails the match.
  auto eventOf = [&](std::string_view name) -> std::string {
    for (const auto& request : bodies)
      if (request.body.find(R"("event":")" + std::string(name) + "\"") != std::string::npos)
        return request.body;
    return "";
  };
  std::string stamp = R"("timestamp":"[-0-9T:.]+Z")";
  // MatchesRegex has to match the whole body, so an added or reordered member fails; the timestamp
  // is left open.
  EXPECT_THAT(
      eventOf("record.created"),
      MatchesRegex(
          R"(\{"event":"record.created","zone":"example.com","record":\{"id":")" + creationID +
          R"(","name":"www","ttl":300,"type":"A","value":"192.0.2.1","zone":"example.com"\},)"
          R"("actor":"token:legacy",)" +
          stamp + R"(\})"));
  // Here the record's own zone is empty, unlike in record.created; the outer zone member names it.
  EXPECT_THAT(eventOf("record.updated"),
              MatchesRegex(R"(\{"event":"record.updated","zone":"example.com","record":\{"id":")" +
                           updatedID +
                           R"(","name":"www","ttl":300,"type":"A","value":"192.0.2.2","zone":""\},)"
                           R"("actor":"token:legacy",)" +
                           stamp + R"(\})"));
  EXPECT_THAT(eventOf("record.deleted"),
              MatchesRegex(R"(\{"event":"record.deleted","zone":"example.com","record":\{"id":")" +
                           updatedID +
                           R"(","name":"www","ttl":300,"type":"A","value":"192.0.2.2","zone":""\},)"
                           R"("actor":"token:legacy",)" +
                           stamp + R"(\})"));
}

// Bulk operations and restores announce nothing.
TEST_F(RecordsApi, BulkChangesAndRestoresSendNoEvents) {
  LoopbackReceiver receiver;
  ASSERT_TRUE(webhookStore->Create("all", receiver.url("/all"), "", {}));
  makeZone("example.com");
  ASSERT_EQ(
      send("POST", "/api/v1/records/bulk",
           R"({"zone_id":"example.com","records":[{"name":"a","type":"A","value":"192.0.2.1"}]})")
          .status,
      201);
  // The bulk body gives no TTL, so the ID is worked out with the default of 3600.
  std::string id = zones::recordID("a", "A", "192.0.2.1", 3600);
  ASSERT_EQ(send("POST", "/api/v1/records/bulk-delete",
                 R"({"zone":"example.com","ids":[")" + id + R"("]})")
                .status,
            200);
  ASSERT_EQ(send("POST", "/api/v1/zones/example.com/deleted-records/" + id + "/restore").status,
            200);
  // Without the wait, an event still on its way would go unnoticed and the test would pass.
  webhookStore->waitIdle();
  EXPECT_TRUE(receiver.requests().empty());
}

}  // namespace
}  // namespace quorvane::testing
