// Records BIND would take other than meant: a target that is an address,
// and a record the zone holds already.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

std::string createBody(std::string_view name, std::string_view type, std::string_view value,
                       std::string_view extra = "") {
  return fmt::format(R"({{"zone_id":"example.com","name":"{}","type":"{}","value":"{}"{}}})", name,
                     type, value, extra);
}

TEST_F(RecordsApi, ATargetThatIsAnAddressIsRefused) {
  struct Case {
    std::string type, value, extra;
  };
  const Case cases[] = {
      {"MX", "192.0.2.25", R"(,"priority":10)"},
      {"MX", "192.0.2.25.", R"(,"priority":10)"},
      {"CNAME", "192.0.2.1", ""},
      {"NS", "198.51.100.7", ""},
      {"SRV", "192.0.2.9", R"(,"priority":0,"weight":5,"port":5060)"},
      {"PTR", "10.0.0.1", ""},
      {"CNAME", "2001:db8::1", ""},
  };
  makeZone("example.com");
  std::string before = fileText(zoneFile("example.com"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.value);
    auto refused = send("POST", "/api/v1/records", createBody("t", c.type, c.value, c.extra));
    ASSERT_EQ(refused.status, 400) << refused.body;
    auto body = parsed(refused).as_object();
    EXPECT_EQ(body.at("error").as_string(), "invalid record");
    EXPECT_THAT(std::string(body.at("detail").as_string()),
                HasSubstr("must be a host name, not an IP address"));
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
  // A host name, in or out of the zone, is what these records take.
  EXPECT_EQ(send("POST", "/api/v1/records", createBody("@", "MX", "mail.example.net")).status, 201);
  EXPECT_EQ(send("POST", "/api/v1/records", createBody("www", "CNAME", "web")).status, 201);
}

// The same owner, type and data in another spelling is the same record;
// anything that differs in the data is another.
TEST_F(RecordsApi, ARecordTheZoneHoldsIsRefusedInEverySpelling) {
  makeZone("example.com",
           {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 3600},
            {.Name = "@", .Type = "MX", .Value = "mail.example.com", .TTL = 3600, .Priority = 10},
            {.Name = "v6", .Type = "AAAA", .Value = "2001:db8::1", .TTL = 3600}});
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {createBody("www", "A", "192.0.2.1"), 409},
      {createBody("www.example.com.", "A", "192.0.2.1", R"(,"ttl":300)"), 409},
      {createBody("@", "MX", "mail", R"(,"priority":10)"), 409},
      {createBody("@", "MX", "mail.example.com.", R"(,"priority":10)"), 409},
      {createBody("v6", "AAAA", "2001:0db8:0:0::1"), 409},
      {createBody("@", "MX", "mail", R"(,"priority":20)"), 201},
      {createBody("www", "A", "192.0.2.2"), 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = send("POST", "/api/v1/records", c.body);
    ASSERT_EQ(answer.status, c.status) << answer.body;
    if (c.status != 409) continue;
    auto body = parsed(answer).as_object();
    EXPECT_EQ(body.at("error").as_string(), "record already exists");
    EXPECT_EQ(body.at("code").as_string(), "RECORD_ALREADY_EXISTS");
  }
  // Changing one record into another the zone holds is the same refusal;
  // changing it into itself is not.
  std::string second = zones::recordID("www", "A", "192.0.2.2", 3600);
  auto onto = send("PUT", "/api/v1/records/" + second + "?zone=example.com",
                   R"({"name":"www","type":"A","value":"192.0.2.1"})");
  EXPECT_EQ(onto.status, 409) << onto.body;
  auto same = send("PUT", "/api/v1/records/" + second + "?zone=example.com",
                   R"({"name":"www","type":"A","value":"192.0.2.2","ttl":600})");
  EXPECT_EQ(same.status, 200) << same.body;
}

}  // namespace
}  // namespace quorvane::testing
