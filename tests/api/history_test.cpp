#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records_fixture.hpp"
#include "zones/zone_history.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

class ZoneHistoryApi : public RecordsApi {
 protected:
  void SetUp() override {
    RecordsApi::SetUp();
    makeZone("example.com");
  }
  http::Response addHost(const std::string& name) {
    return send("POST", "/api/v1/records",
                R"({"zone_id":"example.com","name":")" + name +
                    R"(","type":"A","value":"192.0.2.7","ttl":300})");
  }
  zones::ZoneHistory history() {
    auto kept = zones::loadHistory(mount, "example.com");
    EXPECT_TRUE(kept) << kept.error().message;
    return kept ? *kept : zones::ZoneHistory{};
  }
  std::string serialOf(const std::string& text) { return zones::parseCurrentSerialText(text); }
};

TEST_F(ZoneHistoryApi, RefusalsNameWhatIsMissingAndChangeNothing) {
  ASSERT_EQ(addHost("www").status, 201);
  std::string file = fileText(zoneFile("example.com"));
  struct Case {
    std::string method, target;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"GET", "/api/v1/zones/other.test/history", 404, "zone not found"},
      {"GET", "/api/v1/zones/..%2Fx/history", 404, "zone not found"},
      {"GET", "/api/v1/zones/example.com/history/x", 404, "version not found"},
      {"GET", "/api/v1/zones/example.com/history/99", 404, "version not found"},
      {"GET", "/api/v1/zones/example.com/history/99/diff", 404, "version not found"},
      {"GET", "/api/v1/zones/example.com/history/2/diff?against=98", 404, "version not found"},
      {"GET", "/api/v1/zones/example.com/history/2/diff?against=-1", 400, "invalid request"},
      {"POST", "/api/v1/zones/example.com/history/99/revert", 404, "version not found"},
      {"POST", "/api/v1/zones/example.com/history/0/revert", 404, "version not found"},
      {"POST", "/api/v1/zones/other.test/history/1/revert", 404, "zone not found"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.target << ": " << answer.body;
    EXPECT_EQ(object(answer)["error"], c.error.c_str()) << c.target;
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), file);
  EXPECT_EQ(history().versions.size(), 2u);
}

TEST_F(ZoneHistoryApi, ARevertGoesAboveEverySerialEvenWhenAHandEditLoweredIt) {
  ASSERT_EQ(addHost("www").status, 201);  // keeps the written file, then this change
  ASSERT_EQ(addHost("mail").status, 201);
  std::string highest = history().versions.back().serial;
  // By hand: the serial put back far below the kept ones.
  std::string text = fileText(zoneFile("example.com"));
  std::string lowered = text;
  lowered.replace(lowered.find(highest), highest.size(), "7");
  std::ofstream(zoneFile("example.com"), std::ios::trunc) << lowered;

  auto reverted = send("POST", "/api/v1/zones/example.com/history/1/revert");
  ASSERT_EQ(reverted.status, 200) << reverted.body;
  auto answer = object(reverted);
  EXPECT_EQ(answer["reverted_to"], 1);
  EXPECT_EQ(answer["version"], 5) << "the hand edit and the revert are versions 4 and 5";
  std::string now = serialOf(fileText(zoneFile("example.com")));
  EXPECT_GT(std::stoull(now), std::stoull(highest));
  EXPECT_EQ(answer["serial"], now.c_str());
  EXPECT_FALSE(findRecord("example.com", "www", "A"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");

  auto kept = history();
  ASSERT_EQ(kept.versions.size(), 5u);
  EXPECT_EQ(kept.versions[3].action, "EDITED_OUTSIDE");
  EXPECT_EQ(kept.versions[3].serial, "7");
  EXPECT_EQ(kept.versions[4].action, "REVERT_ZONE");
  EXPECT_EQ(kept.versions[4].user, "token:legacy");
  auto entries = auditEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].action, "REVERT_ZONE");
  EXPECT_EQ(entries[0].zone, "example.com");
  EXPECT_EQ(entries[0].detail, "reverted to version 1");
}

TEST_F(ZoneHistoryApi, AHistoryThatCannotBeWrittenIsAWarningNotALostChange) {
  auto dir = *zones::historyDirPath(mount, "example.com");
  std::ofstream(dir) << "in the way";  // a file where the directory goes
  auto created = addHost("www");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_THAT(created.body,
              HasSubstr("the change is saved, but the zone history could not keep it"));
  EXPECT_TRUE(findRecord("example.com", "www", "A"));
}

TEST_F(ZoneHistoryApi, SettingsAreCheckedAndSaved) {
  for (std::string body :
       {R"({"max_versions":-1})", R"({"max_versions":10001})", R"({"max_bytes":-1})",
        R"({"max_bytes":1099511627777})", R"({"max_versions":"5"})", R"([])"}) {
    auto refused = send("PUT", "/api/v1/settings/history", body);
    EXPECT_EQ(refused.status, 400) << body << ": " << refused.body;
  }
  EXPECT_EQ(send("GET", "/api/v1/settings/history").body,
            R"({"max_bytes":52428800,"max_versions":100})");
  auto saved = send("PUT", "/api/v1/settings/history", R"({"max_versions":0})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"max_bytes":52428800,"max_versions":0})");
  EXPECT_THAT(readText(paths.configFile()), HasSubstr("HISTORY_MAX_VERSIONS=0\n"));

  ASSERT_EQ(addHost("www").status, 201);
  EXPECT_TRUE(history().versions.empty()) << "no versions: history is off";
  EXPECT_EQ(send("GET", "/api/v1/zones/example.com/history").body, "[]");
}

}  // namespace
}  // namespace quorvane::testing
