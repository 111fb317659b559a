/*
 * Pins the record ID hash and the JSON form of zones, records and requests. Output is compared as
 * whole strings, so member order, omitted fields, escapes and time format all count. Round trips
 * then confirm that reading restores what was written, and the request tests cover which bodies
 * bind and the exact message for those that do not.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "zones/model_json.hpp"
#include "zones/record_id.hpp"

namespace quorvane::zones {
namespace {

std::string compact(const boost::json::object& o) {
  return json::serialize(o);
}

// Unwraps the result unchecked, so the text has to be valid JSON.
boost::json::value parsed(std::string_view text) {
  return json::parse(text).value();
}

TEST(RecordID, KnownValueAndEachInputMatters) {
  // Comparing with a fixed value catches a change to the hash or its input layout even when IDs
  // still differ from one another.
  EXPECT_EQ(recordID("www", "A", "192.0.2.1", 3600), "ecf71045");
  EXPECT_NE(recordID("www", "A", "192.0.2.1", 300), "ecf71045");
  EXPECT_NE(recordID("www", "AAAA", "192.0.2.1", 3600), "ecf71045");
  // The NUL separators keep shifted boundaries apart.
  EXPECT_NE(recordID("ab", "c", "v", 1), recordID("a", "bc", "v", 1));
  // A negative TTL still gives an ID of eight characters.
  EXPECT_EQ(recordID("@", "MX", "mail", -5).size(), 8u);
}

TEST(ModelJson, ZoneKeepsMemberOrderAndOmitsEmptyFields) {
  // Empty text and a zero default TTL are left out, but a false dnssec flag and unset times are
  // written; an unset time appears as year 1.
  Zone z{.ID = "example.com", .Name = "example.com", .Type = "master", .Status = "active"};
  EXPECT_EQ(
      compact(toJson(z)),
      R"({"id":"example.com","name":"example.com","type":"master","status":"active",)"
      R"("dnssec":false,"created_at":"0001-01-01T00:00:00Z","updated_at":"0001-01-01T00:00:00Z"})");

  z.Description = "<main>";
  z.Nameserver = "ns1.example.com";
  z.AdminEmail = "hostmaster@example.com";
  z.DefaultTTL = 300;
  z.DNSSEC = true;
  // 1704067200 seconds is 2024-01-01T00:00:00Z. With the extra 500 ms and an offset of one hour it
  // prints as 01:00:00.5+01:00: local time, with no trailing zeros in the fraction.
  z.CreatedAt =
      Timestamp{SysNanos{std::chrono::seconds{1704067200} + std::chrono::milliseconds{500}},
                std::chrono::hours{1}};
  EXPECT_EQ(compact(toJson(z)),
            R"({"id":"example.com","name":"example.com","type":"master",)"
            R"("description":"\u003cmain\u003e","status":"active","nameserver":"ns1.example.com",)"
            R"("admin_email":"hostmaster@example.com","default_ttl":300,"dnssec":true,)"
            R"("created_at":"2024-01-01T01:00:00.5+01:00","updated_at":"0001-01-01T00:00:00Z"})");
}

TEST(ModelJson, RecordOptionalIntegersKeepZeroApartFromAbsent) {
  // A priority of 0 is a real value and is written, while the unset weight and port are absent. A
  // record's TTL is written even when 0, unlike a zone's default TTL.
  DNSRecord r{{.Name = "_sip._tcp", .Type = "SRV", .Value = "sip", .TTL = 0, .Priority = 0}};
  EXPECT_EQ(compact(toJson(r)),
            R"({"name":"_sip._tcp","type":"SRV","value":"sip","ttl":0,"priority":0,)"
            R"("created_at":"0001-01-01T00:00:00Z","updated_at":"0001-01-01T00:00:00Z"})");

  auto back = recordFromJson(toJson(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  EXPECT_EQ(back->Priority, 0);
  EXPECT_FALSE(back->Weight.has_value());
}

TEST(ModelJson, RecordAndZoneRoundTrip) {
  // All three optional integers are set here, so the round trip covers the weight and port that
  // the previous test leaves absent.
  StampedRecord r{{{.Name = "@",
                    .Type = "MX",
                    .Value = "mail",
                    .TTL = 3600,
                    .Priority = 10,
                    .Weight = 1,
                    .Port = 25},
                   "0a0b0c0d"},
                  "example.com"};
  r.UpdatedAt = Timestamp{SysNanos{std::chrono::seconds{1704067200}}, std::chrono::seconds{0}};
  EXPECT_EQ(recordFromJson(toJson(r)).value(), r);

  Zone z{.ID = "a.b", .Name = "a.b", .Type = "master", .Status = "active", .DefaultTTL = 60};
  EXPECT_EQ(zoneFromJson(toJson(z)).value(), z);
}

TEST(ModelJson, RequestBindingRefusesMissingRequiredAndWrongTypes) {
  struct Case {
    const char* body;
    const char* error;  // empty when the body binds
  };
  // The TTL may be missing and unknown members are ignored. An empty name is reported like a
  // missing one. Values are not converted: "60" and 1.5 are both refused as integers, and 7 is
  // refused as a string.
  const Case cases[] = {
      {R"({"zone_id":"a.com","name":"www","type":"A","value":"192.0.2.1","ttl":60})", ""},
      {R"({"zone_id":"a.com","name":"www","type":"A","value":"192.0.2.1","extra":[1]})", ""},
      {R"({"zone_id":"a.com","name":"www","type":"A"})", "value is required"},
      {R"({"zone_id":"a.com","name":"","type":"A","value":"x"})", "name is required"},
      {R"({"zone_id":"a.com","name":"www","type":"A","value":"x","ttl":"60"})",
       "ttl: expected an integer"},
      {R"({"zone_id":"a.com","name":"www","type":"A","value":"x","ttl":1.5})",
       "ttl: expected an integer"},
      {R"({"zone_id":"a.com","name":"www","type":"A","value":7})", "value: expected a string"},
      {R"([1,2])", "expected a JSON object"},
  };
  for (const auto& c : cases) {
    auto bound = createRecordRequestFromJson(parsed(c.body));
    if (*c.error == '\0') {
      EXPECT_TRUE(bound) << c.body;
    } else {
      // Stops the test before error() is read from a result that holds a value.
      ASSERT_FALSE(bound) << c.body;
      EXPECT_EQ(bound.error().message, c.error) << c.body;
    }
  }
}

TEST(ModelJson, RequestOptionalsAndBulkItems) {
  // A priority of 0 stays set, a null port counts as absent, and a missing TTL becomes 0.
  auto bound = createRecordRequestFromJson(parsed(
      R"({"zone_id":"a.com","name":"@","type":"MX","value":"mail","priority":0,"port":null})"));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->Priority, 0);
  EXPECT_FALSE(bound->Port.has_value());
  EXPECT_EQ(bound->TTL, 0);

  // Bulk items are checked one by one later, not refused by the binder.
  EXPECT_TRUE(recordItemFromJson(parsed(R"({"type":"A"})")));

  auto zone = createZoneRequestFromJson(parsed(R"({"name":"a.com","use_defaults":true})"));
  ASSERT_TRUE(zone);
  EXPECT_TRUE(zone->UseDefaults);
  // Creating a zone needs a name, whereas an update may be empty. A record update still needs its
  // value, as the last check shows.
  EXPECT_FALSE(createZoneRequestFromJson(parsed(R"({"type":"master"})")));
  EXPECT_FALSE(updateZoneRequestFromJson(parsed(R"({"use_defaults":"yes"})")));
  EXPECT_TRUE(updateZoneRequestFromJson(parsed(R"({})")));
  EXPECT_FALSE(updateRecordRequestFromJson(parsed(R"({"name":"a","type":"A"})")));
}

}  // namespace
}  // namespace quorvane::zones
