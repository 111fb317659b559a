// Record IDs through the real handlers and the real named-checkzone: every
// ID a change answers is the one the listing shows, and no request reaches
// two records through one ID.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records_fixture.hpp"
#include "zones/trash.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The forms a client may send one record in; the service normalises many
// of them on the way into the file.
const std::vector<std::string> kInputForms = {
    R"("name":"www","type":"A","value":"192.0.2.1")",
    R"("name":"abs.example.com.","type":"A","value":"192.0.2.1")",
    R"("name":" padded ","type":"a","value":"192.0.2.1","ttl":0)",
    R"("name":"@","type":"A","value":"192.0.2.9")",
    R"("name":"pad","type":"A","value":"  192.0.2.1 ")",
    R"("name":"v6","type":"AAAA","value":"2001:DB8::1")",
    R"("name":"c1","type":"CNAME","value":"target")",
    R"("name":"c2","type":"CNAME","value":"target.example.com.")",
    R"("name":"c3","type":"CNAME","value":"host.other.test.")",
    R"("name":"t1","type":"TXT","value":"\"quoted text\"")",
    R"("name":"t2","type":"TXT","value":"v=spf1 mx ~all")",
    R"("name":"@","type":"MX","value":"mail.example.com.","priority":10)",
    R"("name":"_sip._tcp","type":"SRV","value":"sip.other.test.","priority":1,"weight":2,"port":5060)",
    R"("name":"@","type":"CAA","value":"0  issue   \"letsencrypt.org\"")",
    R"("name":"sub","type":"NS","value":"ns.other.test.")",
    R"("name":"1","type":"PTR","value":"host.example.com.")",
    R"("name":"out.other.test.","type":"A","value":"192.0.2.1")",
};

class RecordIDs : public RecordsApi {
 protected:
  // The zone's records as the listing endpoint shows them.
  boost::json::array listing(const std::string& zone) {
    auto listed = send("GET", "/api/v1/records?zone=" + zone);
    EXPECT_EQ(listed.status, 200) << listed.body;
    auto value = parsed(listed);
    return value.is_array() ? value.as_array() : boost::json::array{};
  }

  std::vector<std::string> listedIDs(const std::string& zone) {
    std::vector<std::string> ids;
    for (const auto& record : listing(zone))
      ids.emplace_back(record.as_object().at("id").as_string());
    return ids;
  }

  // The IDs listed now that were not listed before, in listing order.
  static std::vector<std::string> added(const std::vector<std::string>& before,
                                        const std::vector<std::string>& now) {
    std::set<std::string> old(before.begin(), before.end());
    std::vector<std::string> out;
    for (const auto& id : now)
      if (!old.contains(id)) out.push_back(id);
    return out;
  }

  static std::string idOf(const http::Response& response) {
    auto body = parsed(response).as_object();
    const auto& record = body.contains("record") ? body.at("record") : body;
    return std::string(record.as_object().at("id").as_string());
  }
};

// Two requests a form (the change, then the listing), within the API's rate limit.
TEST_F(RecordIDs, CreateAnswersTheIDTheListingShowsForEveryInputForm) {
  makeZone("example.com");
  auto listed = listedIDs("example.com");
  for (const auto& form : kInputForms) {
    auto created = send("POST", "/api/v1/records", R"({"zone_id":"example.com",)" + form + "}");
    ASSERT_EQ(created.status, 201) << form << "\n" << created.body;
    auto before = std::exchange(listed, listedIDs("example.com"));
    EXPECT_THAT(added(before, listed), ElementsAre(idOf(created))) << form;
  }
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

TEST_F(RecordIDs, UpdateAnswersTheIDTheListingShowsForEveryInputForm) {
  std::vector<RecordData> placeholders;
  for (size_t i = 0; i < kInputForms.size(); ++i)
    placeholders.push_back(
        {.Name = fmt::format("old{}", i), .Type = "A", .Value = "192.0.2.200", .TTL = 77});
  makeZone("example.com", placeholders);
  auto listed = listedIDs("example.com");
  for (size_t i = 0; i < kInputForms.size(); ++i) {
    std::string id = zones::recordID(placeholders[i].Name, "A", "192.0.2.200", 77);
    auto updated =
        send("PUT", "/api/v1/records/" + id + "?zone=example.com", "{" + kInputForms[i] + "}");
    ASSERT_EQ(updated.status, 200) << kInputForms[i] << "\n" << updated.body;
    auto before = std::exchange(listed, listedIDs("example.com"));
    EXPECT_THAT(added(before, listed), ElementsAre(idOf(updated))) << kInputForms[i];
  }
}

TEST_F(RecordIDs, BulkCreateAnswersTheIDsTheListingShows) {
  makeZone("example.com");
  std::string items;
  // Every form twice: the second copies are listed under suffixed IDs.
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& form : kInputForms) items += (items.empty() ? "{" : ",{") + form + "}";
  auto before = listedIDs("example.com");
  auto created = send("POST", "/api/v1/records/bulk",
                      R"({"zone_id":"example.com","records":[)" + items + "]}");
  ASSERT_EQ(created.status, 201) << created.body;
  std::vector<std::string> answered;
  auto body = parsed(created);
  for (const auto& record : body.as_object().at("records").as_array())
    answered.emplace_back(record.as_object().at("id").as_string());
  ASSERT_EQ(answered.size(), 2 * kInputForms.size());
  EXPECT_EQ(added(before, listedIDs("example.com")), answered);
  EXPECT_EQ(std::set<std::string>(answered.begin(), answered.end()).size(), answered.size());
}

// Two different records whose contents hash to one ID.
class CollidingRecords : public RecordIDs {
 protected:
  void SetUp() override {
    RecordIDs::SetUp();
    ASSERT_EQ(zones::recordID("q4usx9ez", "A", "192.0.2.1", 3600), kShared);
    ASSERT_EQ(zones::recordID("a554mfcj", "A", "192.0.2.1", 3600), kShared);
    makePair();
  }

  // Both records, and an empty trash.
  void makePair() {
    std::filesystem::remove(*zones::deletedPath(mount, "example.com"));
    makeZone("example.com", {{.Name = "q4usx9ez", .Type = "A", .Value = "192.0.2.1", .TTL = 3600},
                             {.Name = "a554mfcj", .Type = "A", .Value = "192.0.2.1", .TTL = 3600}});
  }

  std::vector<std::string> owners() {
    std::vector<std::string> names;
    for (const auto& record : recordsOf("example.com"))
      if (record.Type == "A" && record.Name != "ns1") names.push_back(record.Name);
    return names;
  }

  std::vector<std::string> trashedOwners() {
    std::vector<std::string> names;
    auto entries = zones::LoadDeleted(mount, "example.com");
    EXPECT_TRUE(entries);
    for (const auto& entry : entries.value_or(zones::DeletedRecords{})) names.push_back(entry.Name);
    return names;
  }

  static constexpr const char* kShared = "89dabcf5";
};

TEST_F(CollidingRecords, AreListedApart) {
  std::vector<std::string> ids;
  for (const auto& record : listing("example.com")) {
    const auto& r = record.as_object();
    if (r.at("type") == "A" && r.at("name") != "ns1") ids.emplace_back(r.at("id").as_string());
  }
  EXPECT_THAT(ids, ElementsAre(kShared, std::string(kShared) + "-2"));
}

TEST_F(CollidingRecords, EachRequestReachesOnlyTheRecordItNames) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string method, target, body;
    Names left, trashed;
  };
  std::string first = kShared, second = first + "-2";
  for (const auto& c : std::vector<Case>{
           {"DELETE", "/api/v1/records/" + second + "?zone=example.com", "", Names{"q4usx9ez"},
            Names{"a554mfcj"}},
           {"DELETE", "/api/v1/records/" + first + "?zone=example.com", "", Names{"a554mfcj"},
            Names{"q4usx9ez"}},
           {"POST", "/api/v1/records/bulk-delete",
            R"({"zone":"example.com","ids":[")" + second + R"("]})", Names{"q4usx9ez"},
            Names{"a554mfcj"}},
           {"PUT", "/api/v1/records/" + second + "?zone=example.com",
            R"({"name":"renamed","type":"A","value":"192.0.2.1"})", Names{"q4usx9ez", "renamed"},
            Names{}},
       }) {
    makePair();
    auto response = send(c.method, c.target, c.body);
    EXPECT_EQ(response.status, 200) << c.method << " " << c.target << "\n" << response.body;
    EXPECT_EQ(owners(), c.left) << c.method << " " << c.target;
    EXPECT_EQ(trashedOwners(), c.trashed) << c.method << " " << c.target;
  }
}

TEST_F(CollidingRecords, ARestoredRecordIsAnsweredUnderItsListedID) {
  ASSERT_EQ(send("DELETE", "/api/v1/records/" + std::string(kShared) + "?zone=example.com").status,
            200);
  // a554mfcj is alone now and holds the plain ID; the restored one follows it.
  auto trash = zones::LoadDeleted(mount, "example.com").value();
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].ID, kShared);
  auto restored =
      send("POST", "/api/v1/zones/example.com/deleted-records/" + trash[0].ID + "/restore");
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(idOf(restored), std::string(kShared) + "-2");
  EXPECT_THAT(owners(), ElementsAre("a554mfcj", "q4usx9ez"));
  auto listed = listedIDs("example.com");
  EXPECT_THAT(listed, ::testing::Contains(idOf(restored)));
}

}  // namespace
}  // namespace quorvane::testing
