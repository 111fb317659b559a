/*
 * Checks which records the listing endpoint returns, in what order and with which members.
 * RecordListing writes two zones and the tests query them through the router; listed() reduces an
 * answer to name/type strings, so selection and order are compared in one step. The last test
 * damages one zone file to see what remains of the listing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAreArray;

// "name/type" of each listed record, in answer order.
std::vector<std::string> listed(const boost::json::value& answer) {
  std::vector<std::string> out;
  for (const auto& record : answer.as_array()) {
    const auto& object = record.as_object();
    out.push_back(std::string(object.at("name").as_string()) + "/" +
                  std::string(object.at("type").as_string()));
  }
  return out;
}

class RecordListing : public RecordsApi {
 protected:
  void SetUp() override {
    RecordsApi::SetUp();
    makeZone("example.com",
             {{.Name = "www", .Type = "A", .Value = "10.0.0.1", .TTL = 300},
              {.Name = "WWW2", .Type = "A", .Value = "192.0.2.2", .TTL = 300},
              {.Name = "@", .Type = "MX", .Value = "mail.example.com", .TTL = 300, .Priority = 10},
              {.Name = "mail", .Type = "A", .Value = "192.0.2.25", .TTL = 300}});
    makeZone("example.org", {{.Name = "app", .Type = "TXT", .Value = "ip 10.0.9.9", .TTL = 300}});
  }
};

// Names match by part and without regard to case, and q also looks into values: MAIL finds the MX
// by its value and mail/A by its name. Together the filters narrow: type=a leaves ns1, www, WWW2
// and mail, name=www leaves www and WWW2, and q=192 drops www, whose value is 10.0.0.1.
TEST_F(RecordListing, FiltersCombineAndKeepFileOrder) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"zone=example.com", {"@/NS", "ns1/A", "www/A", "WWW2/A", "@/MX", "mail/A"}},
      {"", {"@/NS", "ns1/A", "www/A", "WWW2/A", "@/MX", "mail/A", "@/NS", "ns1/A", "app/TXT"}},
      {"zone=example.com&type=%20mx%20", {"@/MX"}},
      {"name=WWW", {"www/A", "WWW2/A"}},
      {"q=10.0", {"www/A", "app/TXT"}},
      {"q=MAIL", {"@/MX", "mail/A"}},
      {"type=a&name=www&q=192", {"WWW2/A"}},
      {"zone=example.org&type=MX", {}},
  };
  for (const auto& c : cases) {
    auto response = send("GET", "/api/v1/records?" + c.query);
    ASSERT_EQ(response.status, 200) << c.query;
    EXPECT_THAT(listed(parsed(response)), ElementsAreArray(c.expected)) << c.query;
  }
  // Comparing the text shows that no match gives an empty array and not null.
  EXPECT_EQ(send("GET", "/api/v1/records?zone=example.org&type=MX").body, "[]");
}

TEST_F(RecordListing, RecordsCarryTheirZoneAndContentIDStraightFromTheFile) {
  // The zone is found without regard to case, and zone_id repeats the spelling of the query.
  auto one = send("GET", "/api/v1/records?zone=Example.COM&type=MX");
  EXPECT_EQ(one.body,
            R"([{"id":")" + zones::recordID("@", "MX", "mail.example.com", 300) +
                R"(","zone_id":"Example.COM","name":"@","type":"MX",)"
                R"("value":"mail.example.com","ttl":300,"priority":10,)"
                R"("created_at":"0001-01-01T00:00:00Z","updated_at":"0001-01-01T00:00:00Z"}])");
  // With no zone in the query, zone_id is the zone's own name.
  auto all = parsed(send("GET", "/api/v1/records?q=app"));
  EXPECT_EQ(all.as_array().at(0).as_object().at("zone_id").as_string(), "example.org");
}

TEST_F(RecordListing, AnUnreadableZoneIsLeftOutOfTheWholeListing) {
  // One overlong line is enough to make the zone unreadable; the answer stays 200 and holds the
  // other zone's records.
  std::ofstream(zoneFile("example.org"), std::ios::app) << std::string(70000, 'x') << "\n";
  auto response = send("GET", "/api/v1/records");
  ASSERT_EQ(response.status, 200);
  EXPECT_THAT(listed(parsed(response)),
              ElementsAreArray({"@/NS", "ns1/A", "www/A", "WWW2/A", "@/MX", "mail/A"}));
}

}  // namespace
}  // namespace quorvane::testing
