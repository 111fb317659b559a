// A record's data fields as they travel through the endpoints: request body,
// the stored record, the trash entry, the restored record and the record
// events, each keeping an absent number apart from 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/object.hpp>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "core/json.hpp"
#include "records_fixture.hpp"
#include "unit/observe/webhook_receiver.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

// The seven data members of a JSON record or trash entry, in their order.
std::string dataOf(const boost::json::value& value) {
  const auto& object = value.as_object();
  boost::json::object data;
  for (const char* key : {"name", "type", "value", "ttl", "priority", "weight", "port"})
    if (const auto* member = object.if_contains(key)) data[key] = *member;
  return json::serialize(data);
}

class RecordDataTravel : public RecordsApi {
 protected:
  void SetUp() override {
    RecordsApi::SetUp();
    ASSERT_TRUE(webhookStore->Create("all", receiver.url("/all"), "", {}));
    makeZone("example.com");
  }
  LoopbackReceiver receiver;
  std::string trashURL = "/api/v1/zones/example.com/deleted-records";
};

TEST_F(RecordDataTravel, EveryFormKeepsTheFieldsAndAbsentApartFromZero) {
  struct Case {
    std::string body;     // the record members of the create request
    std::string created;  // the data as the create answer shows it
    std::string stored;   // as read back from the file, in the trash and restored
  };
  const Case cases[] = {
      {R"("name":"a0","type":"A","value":"192.0.2.1","ttl":300)",
       R"({"name":"a0","type":"A","value":"192.0.2.1","ttl":300})",
       R"({"name":"a0","type":"A","value":"192.0.2.1","ttl":300})"},
      // An A record has no place for a priority in the file.
      {R"("name":"a1","type":"a","value":"192.0.2.2","priority":0)",
       R"({"name":"a1","type":"A","value":"192.0.2.2","ttl":3600,"priority":0})",
       R"({"name":"a1","type":"A","value":"192.0.2.2","ttl":3600})"},
      {R"("name":"mx0","type":"MX","value":"mail.example.com","ttl":300,"priority":0)",
       R"({"name":"mx0","type":"MX","value":"mail.example.com","ttl":300,"priority":0})",
       R"({"name":"mx0","type":"MX","value":"mail.example.com","ttl":300,"priority":0})"},
      // An absent MX priority is written as the default 10.
      {R"("name":"mx1","type":"MX","value":"mail.example.com","ttl":300)",
       R"({"name":"mx1","type":"MX","value":"mail.example.com","ttl":300})",
       R"({"name":"mx1","type":"MX","value":"mail.example.com","ttl":300,"priority":10})"},
      {R"("name":"_a._tcp","type":"SRV","value":"sip.example.com","ttl":60,)"
       R"("priority":0,"weight":0,"port":0)",
       R"({"name":"_a._tcp","type":"SRV","value":"sip.example.com","ttl":60,)"
       R"("priority":0,"weight":0,"port":0})",
       R"({"name":"_a._tcp","type":"SRV","value":"sip.example.com","ttl":60,)"
       R"("priority":0,"weight":0,"port":0})"},
      {R"("name":"_b._tcp","type":"SRV","value":"sip.example.com","ttl":60,"weight":7,"port":5060)",
       R"({"name":"_b._tcp","type":"SRV","value":"sip.example.com","ttl":60,"weight":7,"port":5060})",
       R"({"name":"_b._tcp","type":"SRV","value":"sip.example.com","ttl":60,)"
       R"("priority":0,"weight":7,"port":5060})"},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    auto created = send("POST", "/api/v1/records", R"({"zone_id":"example.com",)" + c.body + "}");
    ASSERT_EQ(created.status, 201) << c.body << created.body;
    auto answer = parsed(created);
    EXPECT_EQ(dataOf(answer), c.created) << c.body;
    std::string id(answer.as_object().at("id").as_string());
    ids.push_back(id);

    ASSERT_EQ(send("DELETE", "/api/v1/records/" + id + "?zone=example.com").status, 200);
    auto trash = parsed(send("GET", trashURL));
    ASSERT_FALSE(trash.as_array().empty());
    const auto& entry = trash.as_array().front();
    EXPECT_EQ(entry.as_object().at("id").as_string(), id) << c.body;
    EXPECT_EQ(dataOf(entry), c.stored) << c.body;

    auto restored = send("POST", trashURL + "/" + id + "/restore");
    ASSERT_EQ(restored.status, 200) << c.body << restored.body;
    auto record = parsed(restored).as_object().at("record");
    EXPECT_EQ(record.as_object().at("id").as_string(), id) << c.body;
    EXPECT_EQ(dataOf(record), c.stored) << c.body;
    auto back = recordsOf("example.com");
    auto found = std::find_if(back.begin(), back.end(),
                              [&](const zones::DNSRecord& r) { return r.ID == id; });
    ASSERT_NE(found, back.end()) << c.body;
    EXPECT_EQ(dataOf(zones::toJson(*found)), c.stored) << c.body;
  }
  EXPECT_EQ(send("GET", trashURL).body, "[]");

  // Created and deleted events name the record by the same ID with its
  // name, type, value and TTL.
  webhookStore->waitIdle();
  std::map<std::string, boost::json::object> payloads;  // by event and ID
  for (const auto& request : receiver.requestsTo("/all")) {
    auto event = json::parse(request.body).value().as_object();
    const auto& payload = event.at("record").as_object();
    payloads[std::string(event.at("event").as_string()) + " " +
             std::string(payload.at("id").as_string())] = payload;
  }
  ASSERT_EQ(payloads.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto expected = json::parse(cases[i].stored).value().as_object();
    for (const char* event : {"record.created ", "record.deleted "}) {
      auto found = payloads.find(event + ids[i]);
      ASSERT_NE(found, payloads.end()) << event << cases[i].body;
      for (const char* key : {"name", "type", "value", "ttl"})
        EXPECT_EQ(found->second.at(key), expected.at(key)) << key << " of " << cases[i].body;
      EXPECT_FALSE(found->second.contains("priority"));
    }
  }
}

// A trash file as this version writes it restores every field it holds.
TEST_F(RecordDataTravel, AStoredTrashEntryRestoresWithItsNumbers) {
  std::ofstream(*zones::deletedPath(mount, "example.com")) << R"([
  {
    "id": "0a1b2c3d",
    "name": "_sip._udp",
    "type": "SRV",
    "value": "sip.example.com",
    "ttl": 600,
    "priority": 5,
    "weight": 0,
    "port": 5060,
    "deleted_at": "2024-01-01T12:00:01.5+01:00",
    "deleted_by": "admin"
  },
  {
    "id": "deadbeef",
    "name": "www",
    "type": "A",
    "value": "192.0.2.7",
    "ttl": 300,
    "deleted_at": "2024-01-01T12:00:00+01:00",
    "deleted_by": "token:ci"
  }
])";
  EXPECT_EQ(send("GET", trashURL).body,
            R"([{"id":"0a1b2c3d","name":"_sip._udp","type":"SRV","value":"sip.example.com",)"
            R"("ttl":600,"priority":5,"weight":0,"port":5060,)"
            R"("deleted_at":"2024-01-01T12:00:01.5+01:00","deleted_by":"admin"},)"
            R"({"id":"deadbeef","name":"www","type":"A","value":"192.0.2.7","ttl":300,)"
            R"("deleted_at":"2024-01-01T12:00:00+01:00","deleted_by":"token:ci"}])");

  for (const auto& [id, name, type, data] :
       {std::tuple{"0a1b2c3d", "_sip._udp", "SRV",
                   R"({"name":"_sip._udp","type":"SRV","value":"sip.example.com","ttl":600,)"
                   R"("priority":5,"weight":0,"port":5060})"},
        std::tuple{"deadbeef", "www", "A",
                   R"({"name":"www","type":"A","value":"192.0.2.7","ttl":300})"}}) {
    auto restored = send("POST", trashURL + "/" + id + "/restore");
    ASSERT_EQ(restored.status, 200) << restored.body;
    auto record = parsed(restored).as_object().at("record");
    EXPECT_EQ(dataOf(record), data);
    auto stored = findRecord("example.com", name, type);
    ASSERT_TRUE(stored) << name;
    // Answered under the ID it is listed with, whatever the entry held.
    EXPECT_EQ(record.as_object().at("id").as_string(), stored->ID) << id;
    EXPECT_EQ(dataOf(zones::toJson(*stored)), data);
  }
  EXPECT_EQ(send("GET", trashURL).body, "[]");
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

// A stored entry of the wrong kind is named with the key at fault and
// changes nothing.
TEST_F(RecordDataTravel, AStoredEntryOfTheWrongKindIsNamed) {
  auto file = *zones::deletedPath(mount, "example.com");
  struct Case {
    const char* text;
    const char* detail;
  } cases[] = {
      {R"([{"id":"1","name":"www","ttl":"300"}])", R"(entry 0: \"ttl\" must be an integer)"},
      {R"([{"id":"1"},{"id":"2","port":1.5}])", R"(entry 1: \"port\" must be an integer)"},
      {R"([{"id":"1","value":7}])", R"(entry 0: \"value\" must be a string)"},
  };
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    auto listed = send("GET", trashURL);
    EXPECT_EQ(listed.status, 500) << c.text;
    EXPECT_THAT(listed.body, HasSubstr(c.detail)) << c.text;
    EXPECT_EQ(send("POST", trashURL + "/1/restore").status, 500) << c.text;
    EXPECT_EQ(fileText(file), c.text);
  }
}

}  // namespace
}  // namespace quorvane::testing
