/*
 * Pins the exact JSON text of webhook events and of the webhook list, together with the signature
 * format. Events are only encoded here, while lists are encoded and decoded again, so a change in
 * key order, spacing or omitted fields shows up as a text difference. These texts are what
 * receivers get and what existing files hold, so changing an expected string means changing a
 * format others depend on.
 */
#include <gtest/gtest.h>

#include "observe/webhook_json.hpp"
#include "observe/webhook_signature.hpp"

namespace quorvane::webhooks {
namespace {

// Builds a UTC timestamp from Unix seconds plus nanoseconds; with the second member left empty it
// is written with a "Z" suffix.
Timestamp utcAt(long long seconds, long long nanos = 0) {
  return Timestamp{SysNanos(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)), {}};
}

// The label appears only when a case fails, to tell which of the bodies was wrong.
struct EventCase {
  const char* label;
  Event event;
  const char* json;
};

TEST(WebhookEventJson, BodiesAreCompactInKeyOrderWithEmptyPartsLeftOut) {
  const EventCase cases[] = {
      {"zone event without record",
       {.event = "zone.created",
        .zone = "example.com",
        .actor = "admin",
        .timestamp = utcAt(1700000000, 120000000)},
       R"({"event":"zone.created","zone":"example.com","actor":"admin","timestamp":"2023-11-14T22:13:20.12Z"})"},
      {"record payload in sorted order, its zone kept when empty",
       {.event = "record.deleted",
        .zone = "example.com",
        .record =
            RecordPayload{
                {.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}, "1a2b3c4d", ""},
        .actor = "token:ci",
        .timestamp = utcAt(1700000000)},
       R"({"event":"record.deleted","zone":"example.com","record":{"id":"1a2b3c4d","name":"www","ttl":300,"type":"A","value":"192.0.2.1","zone":""},"actor":"token:ci","timestamp":"2023-11-14T22:13:20Z"})"},
      {"ping carries no zone",
       {.event = "ping", .actor = "system", .timestamp = utcAt(1700000000, 5)},
       R"({"event":"ping","actor":"system","timestamp":"2023-11-14T22:13:20.000000005Z"})"},
      {"markup characters escaped",
       {.event = "record.created",
        .zone = "example.com",
        .record = RecordPayload{{.Name = "@", .Type = "TXT", .Value = "\"<a&b>\"", .TTL = 3600},
                                "1",
                                "example.com"},
        .timestamp = utcAt(0)},
       R"({"event":"record.created","zone":"example.com","record":{"id":"1","name":"@","ttl":3600,"type":"TXT","value":"\"\u003ca\u0026b\u003e\"","zone":"example.com"},"timestamp":"1970-01-01T00:00:00Z"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeEvent(c.event), c.json) << c.label;
}

TEST(WebhookListJson, FileKeepsSecretsAndRoundTrips) {
  // The first webhook fills every field and the second leaves out what is optional, so both forms
  // of each key are covered.
  std::vector<Webhook> list = {
      {"0123456789abcdef",
       "ops",
       "https://hooks.example/a",
       "s3cr3t",
       {"record.created"},
       utcAt(1700000000),
       utcAt(1700000100, 500000000)},
      {"fedcba9876543210",
       "all",
       "http://hooks.example/b",
       "",
       {},
       utcAt(1700000000),
       std::nullopt},
  };
  std::string file = encodeList(list);
  // The file is indented by two spaces. An empty secret and an absent last trigger lose their
  // keys, whereas an empty filter is still written as []. The later stamp is 100.5 seconds after
  // creation, so 22:13:20 becomes 22:15:00.5.
  EXPECT_EQ(file, R"([
  {
    "id": "0123456789abcdef",
    "name": "ops",
    "url": "https://hooks.example/a",
    "secret": "s3cr3t",
    "events": [
      "record.created"
    ],
    "created_at": "2023-11-14T22:13:20Z",
    "last_triggered": "2023-11-14T22:15:00.5Z"
  },
  {
    "id": "fedcba9876543210",
    "name": "all",
    "url": "http://hooks.example/b",
    "events": [],
    "created_at": "2023-11-14T22:13:20Z"
  }
])");
  auto decoded = decodeList(file);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(*decoded, list);
  // The form returned after creation is compact and omits the secret, although the webhook passed
  // in has one.
  EXPECT_EQ(
      encodeCreated(list[0]),
      R"({"id":"0123456789abcdef","name":"ops","url":"https://hooks.example/a","events":["record.created"],"created_at":"2023-11-14T22:13:20Z","last_triggered":"2023-11-14T22:15:00.5Z"})");
}

TEST(WebhookListJson, NullOrMissingEventsReadAsTheEmptyFilter) {
  auto decoded = decodeList(R"([{"id":"a","name":"n","url":"http://x/","events":null},
                               {"id":"b","name":"m","url":"http://y/"}])");
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_TRUE((*decoded)[0].events.empty());
  EXPECT_TRUE((*decoded)[1].events.empty());
  // A missing created_at is not an error either; it reads as no timestamp, not as the epoch.
  EXPECT_FALSE((*decoded)[0].createdAt.has_value());
}

TEST(WebhookListJson, MalformedFilesAreErrors) {
  // Apart from the first, these are valid JSON with the wrong shape: an object instead of the
  // list, an entry that is no object, a filter that is no array or holds a number, a numeric id
  // and an unreadable date. One bad entry makes the whole list fail.
  const char* files[] = {
      "not json",
      R"({"id":"a"})",
      R"(["a"])",
      R"([{"id":"a","events":"record.created"}])",
      R"([{"id":"a","events":[1]}])",
      R"([{"id":7}])",
      R"([{"id":"a","created_at":"yesterday"}])",
  };
  for (const char* file : files) EXPECT_FALSE(decodeList(file)) << file;
}

TEST(WebhookSignature, MatchesHmacSha256KnownAnswers) {
  // RFC 4231 test cases 1 and 2.
  EXPECT_EQ(signBody(std::string(20, '\x0b'), "Hi There").value(),
            "sha256=b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(signBody("Jefe", "what do ya want for nothing?").value(),
            "sha256=5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

}  // namespace
}  // namespace quorvane::webhooks
