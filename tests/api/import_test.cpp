// Zone import through the router: the scan's answer, apply and paste import
// with their refusals, against the real named-checkzone and named-checkconf.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "authed_call.hpp"
#include "zones/trash.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string zoneText(std::string_view serial, std::string_view extra = "") {
  return "$TTL 3600\n@ IN SOA ns1.example.net. hostmaster.example.net. ( " + std::string(serial) +
         " 3600 900 604800 300 )\n@ IN NS ns1.example.net.\nwww IN A 192.0.2.10\n" +
         std::string(extra);
}

std::string jsonText(std::string_view text) {
  return json::serialize(boost::json::value(boost::json::string(text)));
}

class Import : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    source = root / "import";
    std::filesystem::create_directories(source);
    startAuthed();
  }

  void put(const std::string& name, const std::string& text) {
    std::ofstream(source / name, std::ios::binary) << text;
  }

  std::string dirBody(std::string_view extra = "") const {
    return "{\"directory\":" + jsonText(source.string()) + std::string(extra) + "}";
  }

  std::vector<std::string> auditDetails() {
    std::vector<std::string> out;
    for (const auto& entry : auditLog->Tail(50).value_or(std::vector<audit::Entry>{}))
      out.push_back(entry.action + " " + entry.zone + " " + entry.detail);
    return out;
  }

  std::filesystem::path source;
};

TEST_F(Import, RequestRefusals) {
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"import-scan", "not json", 400, "invalid request"},
      {"import-scan", "{}", 400, "directory is required"},
      {"import-scan", R"({"directory":"/nonexistent/import"})", 400, "scan failed"},
      {"import-apply", R"({"zones":["a.test"]})", 400, "directory is required"},
      {"import-apply", dirBody(R"(,"zones":[])"), 400, "zones array is empty"},
      {"import-apply", R"({"directory":"/nonexistent","zones":["a.test"]})", 400, "scan failed"},
      {"import-text", R"({"name":" ","content":"x"})", 400, "zone name is required"},
      {"import-text", R"({"name":"a/b.test","content":"x"})", 400, "invalid zone name"},
      {"import-text", R"({"name":"a.test","content":" \n\t "})", 400,
       "zone file content is required"},
      {"import-text", R"({"name":"a.test","content":"www IN A 192.0.2.1\n"})", 400,
       "invalid zone file"},
      {"import-text", R"({"name":"a.test","content":"$INCLUDE /etc/passwd\n"})", 400,
       "invalid zone file"},
  };
  for (const auto& c : cases) {
    auto answer = authed("POST", std::string("/api/v1/admin/") + c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body << ": " << answer.body;
    EXPECT_EQ(object(answer)["error"].as_string(), c.error) << c.body;
  }
  EXPECT_EQ(object(authed("POST", "/api/v1/admin/import-text",
                          R"({"name":"a/b.test","content":"x"})"))["code"]
                .as_string(),
            "ZONE_INVALID_NAME");
  EXPECT_FALSE(zones::ZoneExists(mount, "a.test"));
  EXPECT_THAT(systemctlLog(), IsEmpty());
}

TEST_F(Import, ScanAnswersEachFileInPathOrder) {
  put("new.test.zone", zoneText("2024010101"));
  put("bad.test.zone", zoneText("1", "x IN CNAME a.example.net.\nx IN A 192.0.2.1\n"));
  put("127.in-addr.arpa.zone", zoneText("1"));
  std::ofstream(bindDir / "named.conf", std::ios::app)
      << "zone \"127.in-addr.arpa\" { type master; file \"/dev/null\"; };\n";

  auto answer = authed("POST", "/api/v1/admin/import-scan", dirBody());
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto body = object(answer);
  EXPECT_EQ(body["total"].as_int64(), 3);
  EXPECT_EQ(body["new"].as_int64(), 1);
  EXPECT_EQ(body["conflicts"].as_int64(), 0);
  EXPECT_EQ(body["invalid"].as_int64(), 2);
  auto zones = body["zones"].as_array();
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_THAT(std::string(zones[0].at("checkzone_output").as_string()),
              HasSubstr("already declared in BIND's configuration"));
  EXPECT_THAT(std::string(zones[1].at("checkzone_output").as_string()), HasSubstr("CNAME"));
  EXPECT_EQ(json::serialize(zones[2]),
            "{\"name\":\"new.test\",\"file\":" + jsonText((source / "new.test.zone").string()) +
                ",\"record_count\":2,\"serial\":\"2024010101\",\"status\":\"new\"}");
}

TEST_F(Import, ApplyStoresChosenFilesAndReportsEachName) {
  std::string text = "; as the old server had it\n" + zoneText("2024010101");
  put("one.test.zone", text);
  put("two.test.zone", zoneText("2024010102"));
  put("bad.test.zone", zoneText("1", "$GENERATE 1-2 h$ A 192.0.2.$\n"));
  createZone(R"({"name":"two.test","nameserver":"ns1.example.net"})");
  auto answer = authed("POST", "/api/v1/admin/import-apply",
                       dirBody(R"(,"zones":["one.test","two.test","bad.test","One.test"])"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto body = object(answer);
  EXPECT_EQ(body["imported"].as_int64(), 2);
  auto results = body["results"].as_object();
  EXPECT_EQ(results["one.test"].as_string(), "ok");
  EXPECT_EQ(results["two.test"].as_string(), "ok");
  EXPECT_THAT(std::string(results["bad.test"].as_string()),
              ::testing::StartsWith("error: invalid zone (line 5: $GENERATE"));
  EXPECT_EQ(results["One.test"].as_string(), "error: not found in scan");
  EXPECT_FALSE(body.contains("warning")) << answer.body;

  EXPECT_EQ(readText(zoneFile("one.test")), text);
  EXPECT_EQ(readText(zoneFile("two.test")), zoneText("2024010102"));
  EXPECT_FALSE(zones::ZoneExists(mount, "bad.test"));
  EXPECT_THAT(readText(mount / "zones.conf"), HasSubstr("zone \"one.test\""));
  EXPECT_EQ(auditDetails().front(), "IMPORT_ZONES  4 total · 2 new · 0 conflict · 0 invalid");
  EXPECT_EQ(systemctlLog().back(), "reload named");
}

TEST_F(Import, ApplyWhereEveryZoneFailsStillAudits) {
  put("bad.test.zone", "no soa here\n");
  std::string conf = readText(mount / "zones.conf");
  auto answer = authed("POST", "/api/v1/admin/import-apply",
                       dirBody(R"(,"zones":["bad.test","missing.test"])"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(object(answer)["imported"].as_int64(), 0);
  EXPECT_EQ(readText(mount / "zones.conf"), conf);
  EXPECT_THAT(systemctlLog(), IsEmpty());
  EXPECT_THAT(auditDetails(),
              ElementsAre("IMPORT_ZONES  2 total · 0 new · 0 conflict · 0 invalid"));
}

TEST_F(Import, PasteImportStoresTheTextAndReplacesAZone) {
  std::string text = zoneText("2024030301", "; trailing comment\n");
  auto answer = authed("POST", "/api/v1/admin/import-text",
                       R"({"name":" Pasted.TEST ","content":)" + jsonText(text) + "}");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"message":"zone imported","zone":"pasted.test"})");
  EXPECT_EQ(readText(zoneFile("pasted.test")), text);
  EXPECT_THAT(readText(mount / "zones.conf"), HasSubstr("zone \"pasted.test\""));

  // Replacing a stored zone takes the client's word for it.
  std::string next = zoneText("2024030302", "mail IN A 192.0.2.25\n");
  auto asked = authed("POST", "/api/v1/admin/import-text",
                      R"({"name":"pasted.test","content":)" + jsonText(next) + "}");
  ASSERT_EQ(asked.status, 409) << asked.body;
  EXPECT_EQ(object(asked)["code"].as_string(), "ZONE_IMPORT_REPLACES");
  EXPECT_THAT(std::string(object(asked)["detail"].as_string()),
              HasSubstr("pasted.test exists with 2 records"));
  EXPECT_EQ(readText(zoneFile("pasted.test")), text);

  auto again =
      authed("POST", "/api/v1/admin/import-text",
             R"({"name":"pasted.test","overwrite":true,"content":)" + jsonText(next) + "}");
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(readText(zoneFile("pasted.test")), next);
  EXPECT_THAT(auditDetails(), ElementsAre("IMPORT_ZONES pasted.test paste import",
                                          "IMPORT_ZONES pasted.test paste import"));
}

// What the new text drops is kept in the trash, where it can be restored;
// what it keeps is not.
TEST_F(Import, ReplacedRecordsGoToTheTrash) {
  auto first = authed("POST", "/api/v1/admin/import-text",
                      R"({"name":"kept.test","content":)" +
                          jsonText(zoneText("1", "old IN TXT \"gone soon\"\n")) + "}");
  ASSERT_EQ(first.status, 200) << first.body;
  auto replaced = authed("POST", "/api/v1/admin/import-text",
                         R"({"name":"kept.test","overwrite":true,"content":)" +
                             jsonText(zoneText("2", "new IN A 192.0.2.30\n")) + "}");
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  auto trash = zones::LoadDeleted(mount, "kept.test");
  ASSERT_TRUE(trash) << trash.error().message;
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].Name, "old");
  EXPECT_EQ((*trash)[0].Type, "TXT");
  auto restore =
      authed("POST", "/api/v1/zones/kept.test/deleted-records/" + (*trash)[0].ID + "/restore");
  EXPECT_EQ(restore.status, 200) << restore.body;
  EXPECT_THAT(readText(zoneFile("kept.test")), HasSubstr("gone soon"));
}

// BIND ends a line at a lone CR, so a directive behind one is a directive:
// the paste is refused before any file outside the storage is read.
TEST_F(Import, PasteImportRefusesDirectivesBehindALoneCR) {
  put("outside.db", "leak IN TXT \"outside the storage\"\n");
  const std::string tails[] = {
      "www2 IN A 192.0.2.11\r$INCLUDE " + (source / "outside.db").string() + "\n",
      "www2 IN A 192.0.2.11\r$GENERATE 1-3 g$ A 192.0.2.$\n",
  };
  for (const auto& tail : tails) {
    auto answer = authed("POST", "/api/v1/admin/import-text",
                         R"({"name":"cr.test","content":)" + jsonText(zoneText("1", tail)) + "}");
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(object(answer)["error"].as_string(), "invalid zone file");
    EXPECT_THAT(std::string(object(answer)["detail"].as_string()), HasSubstr("line 5"));
    EXPECT_FALSE(zones::ZoneExists(mount, "cr.test"));
  }
}

TEST_F(Import, PasteImportOfAZoneBINDDeclaresIsRefused) {
  std::ofstream(bindDir / "named.conf", std::ios::app)
      << "zone \"127.in-addr.arpa\" { type master; file \"/dev/null\"; };\n";
  auto answer = authed("POST", "/api/v1/admin/import-text",
                       R"({"name":"127.in-addr.arpa","content":)" + jsonText(zoneText("1")) + "}");
  ASSERT_EQ(answer.status, 409) << answer.body;
  EXPECT_EQ(object(answer)["code"].as_string(), "ZONE_EXISTS");
  EXPECT_FALSE(zones::ZoneExists(mount, "127.in-addr.arpa"));
}

// While a migration holds the storage, changes wait and then use the new
// location: the gate is held here, the mount point switched as a migration
// does, and the change released afterwards.
TEST_F(Import, ChangesWaitForAMoveOfTheStorage) {
  createZone(R"({"name":"moved.test","nameserver":"ns1.example.net"})");
  auto next = root / "zones-next";
  std::filesystem::copy(mount, next, std::filesystem::copy_options::recursive);
  std::string before = readText(zoneFile("moved.test"));

  http::Response created, imported, added, defaulted;
  {
    auto hold = zones::HoldStorage();
    ASSERT_TRUE(hold);
    std::jthread changes([&] {
      created =
          authed("POST", "/api/v1/zones", R"({"name":"late.test","nameserver":"ns1.example.net"})");
      imported = authed("POST", "/api/v1/admin/import-text",
                        R"({"name":"pasted.test","content":)" + jsonText(zoneText("1")) + "}");
      added = authed(
          "POST", "/api/v1/records",
          R"({"zone_id":"moved.test","name":"new","type":"A","value":"192.0.2.7","ttl":300})");
    });
    std::jthread defaults([&] {
      defaulted =
          authed("PUT", "/api/v1/settings/zone-defaults", R"({"nameservers":["ns9.example.net"]})");
    });
    // Give the requests a chance to read the mount point before it moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(config->Set("MOUNT_POINT", next.string()));
    hold.reset();
  }
  // The threads have ended with the block above; their requests ran after the move.
  EXPECT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(added.status, 201) << added.body;
  EXPECT_EQ(defaulted.status, 200) << defaulted.body;
  EXPECT_THAT(readText(next / "zone-defaults.json"), HasSubstr("ns9.example.net"));
  EXPECT_FALSE(std::filesystem::exists(mount / "zone-defaults.json"));
  for (const char* zone : {"late.test", "pasted.test"}) {
    EXPECT_TRUE(zones::ZoneExists(next, zone)) << zone;
    EXPECT_FALSE(zones::ZoneExists(mount, zone)) << zone;
  }
  EXPECT_THAT(readText(*zones::ZoneFilePath(next, "moved.test")), HasSubstr("192.0.2.7"));
  EXPECT_EQ(readText(zoneFile("moved.test")), before);
}

TEST_F(Import, DirectoriesWithControlCharactersAreRefused) {
  for (std::string route : {"/api/v1/admin/import-scan", "/api/v1/admin/import-apply"}) {
    for (std::string directory : {"/etc\\u0000x", "/etc\\u0001", "/srv/a\\nb"}) {
      auto answer =
          authed("POST", route, R"({"directory":")" + directory + R"(","zones":["a.test"]})");
      EXPECT_EQ(answer.status, 400) << route << " " << directory << ": " << answer.body;
      EXPECT_EQ(object(answer).at("error"), "invalid directory") << answer.body;
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
