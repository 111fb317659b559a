// Changes BIND would refuse, and files the service cannot keep exactly,
// leave the zone file byte for byte as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "records_fixture.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ZoneRefusals : public RecordsApi {
 protected:
  void placeZone(const std::string& zone, const std::string& text) {
    auto target = zoneFile(zone);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << text;
  }
};

constexpr std::string_view kHandWritten =
    "$TTL 1h\n"
    "@\tIN\tSOA\tns1.example.net. hostmaster.example.com. ( 2024010101 1h 15m 1w 5m )\n"
    "\tIN\tNS\tns1.example.net.\n"
    "www\tIN 300 A 192.0.2.10\n"
    "\tIN AAAA 2001:db8::10\n";

TEST_F(ZoneRefusals, ChangesBINDRefusesLeaveTheFileUntouched) {
  placeZone("example.com", std::string(kHandWritten));
  std::string before = fileText(zoneFile("example.com"));
  struct Case {
    const char* label;
    std::string method, target, body;
  };
  const Case cases[] = {
      {"CNAME beside other data", "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"www","type":"CNAME","value":"web.example.net"})"},
      {"CNAME at the apex", "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"@","type":"CNAME","value":"web.example.net"})"},
      {"bulk with one CNAME beside data", "POST", "/api/v1/records/bulk",
       R"({"zone_id":"example.com","records":[{"name":"a","type":"A","value":"192.0.2.1"},
           {"name":"www","type":"CNAME","value":"x.example.net"}]})"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, 400) << c.label << ": " << answer.body;
    auto body = object(answer);
    EXPECT_EQ(body["error"].as_string(), "zone rejected by BIND") << c.label;
    EXPECT_EQ(body["code"].as_string(), "ZONE_REJECTED") << c.label;
    EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("CNAME")) << c.label;
    EXPECT_EQ(fileText(zoneFile("example.com")), before) << c.label;
  }
}

TEST_F(ZoneRefusals, AFileThatAlreadyFailsTakesChangesWithTheWarning) {
  placeZone("example.com", std::string(kHandWritten) + "www\tIN\tCNAME\tweb.example.net.\n");
  auto answer = send("POST", "/api/v1/records",
                     R"({"zone_id":"example.com","name":"mail","type":"A","value":"192.0.2.25"})");
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_THAT(std::string(object(answer)["warning"].as_string()),
              StartsWith("named-checkzone rejected the zone: "));
  EXPECT_TRUE(findRecord("example.com", "mail", "A"));
}

TEST_F(ZoneRefusals, FilesWithIncludeOrGenerateAreReadButNotRewritten) {
  const std::pair<const char*, std::string> files[] = {
      {"$INCLUDE",
       "$TTL 300\n@ IN SOA ns1.example.net. hm.example.com. 1 2 3 4 5\n"
       "@ IN NS ns1.example.net.\n$INCLUDE other.db\nwww IN A 192.0.2.1\n"},
      {"$GENERATE",
       "$TTL 300\n@ IN SOA ns1.example.net. hm.example.com. 1 2 3 4 5\n"
       "@ IN NS ns1.example.net.\n$GENERATE 1-9 host$ A 192.0.2.$\n"},
      // A lone CR ends a line for BIND: what follows it is a directive.
      {"$INCLUDE",
       "$TTL 300\n@ IN SOA ns1.example.net. hm.example.com. 1 2 3 4 5\n"
       "@ IN NS ns1.example.net.\nwww IN A 192.0.2.1\r$INCLUDE other.db\n"},
      {"$GENERATE",
       "$TTL 300\r\n@ IN SOA ns1.example.net. hm.example.com. 1 2 3 4 5\r\n"
       "@ IN NS ns1.example.net.\r\nwww IN A 192.0.2.1\r$GENERATE 1-9 host$ A 192.0.2.$\r\n"},
  };
  for (const auto& [directive, text] : files) {
    placeZone("example.com", text);
    auto read = send("GET", "/api/v1/zones/example.com");
    EXPECT_EQ(read.status, 200) << directive;
    auto answer = send("POST", "/api/v1/records",
                       R"({"zone_id":"example.com","name":"x","type":"A","value":"192.0.2.9"})");
    EXPECT_EQ(answer.status, 409) << directive << ": " << answer.body;
    auto body = object(answer);
    EXPECT_EQ(body["code"].as_string(), "ZONE_NOT_REWRITABLE") << directive;
    EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("line 4")) << directive;
    EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr(directive)) << directive;
    EXPECT_EQ(fileText(zoneFile("example.com")), text) << directive;
    auto update = send("PUT", "/api/v1/zones/example.com", "{}");
    EXPECT_EQ(update.status, 409) << directive;
    EXPECT_EQ(fileText(zoneFile("example.com")), text) << directive;
  }
}

TEST_F(ZoneRefusals, ZoneCreateWithoutAUsableNameServerIsRefused) {
  auto answer = send("POST", "/api/v1/zones", R"({"name":"example.org"})");
  ASSERT_EQ(answer.status, 400) << answer.body;
  auto body = object(answer);
  EXPECT_EQ(body["code"].as_string(), "ZONE_REJECTED");
  EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("(Name server address)"));
  EXPECT_FALSE(zones::ZoneExists(mount, "example.org"));
  EXPECT_EQ(fileText(mount / "zones.conf"), "");
}

TEST_F(ZoneRefusals, AZoneBINDAlreadyDeclaresIsRefused) {
  std::ofstream(bindDir / "named.conf", std::ios::app)
      << "zone \"127.in-addr.arpa\" { type master; file \"/dev/null\"; };\n";
  auto answer = send("POST", "/api/v1/zones",
                     R"({"name":"127.in-addr.arpa","nameserver":"ns1.example.net"})");
  ASSERT_EQ(answer.status, 409) << answer.body;
  auto body = object(answer);
  EXPECT_EQ(body["code"].as_string(), "ZONE_EXISTS");
  EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("named.conf"));
  EXPECT_FALSE(zones::ZoneExists(mount, "127.in-addr.arpa"));
  EXPECT_FALSE(std::filesystem::exists(mount / "1"));
  EXPECT_EQ(fileText(mount / "zones.conf"), "");
}

TEST_F(ZoneRefusals, ZonesOfNamedConfLocalAreRefusedBesideManagedOnes) {
  // The installed layout: named.conf.local holds the administrator's zones
  // and includes the managed list.
  std::string local = (bindDir / "named.conf.local").string();
  std::ofstream(bindDir / "named.conf")
      << "options { directory \"" << bindDir.string() << "\"; };\ninclude \"" << local << "\";\n";
  std::ofstream(local) << "// Local zones\ninclude \"" << (mount / "zones.conf").string()
                       << "\";\nzone \"admin.example\" { type master; file \"/dev/null\"; };\n";
  for (std::string zone : {"a.example", "b.example", "c.example"}) {
    auto created =
        send("POST", "/api/v1/zones", R"({"nameserver":"ns1.example.net","name":")" + zone + "\"}");
    ASSERT_EQ(created.status, 201) << zone << ": " << created.body;
    EXPECT_FALSE(object(created).contains("warning")) << created.body;
  }
  std::string declared = fileText(mount / "zones.conf");
  for (const char* zone : {"a.example", "b.example", "c.example"})
    EXPECT_THAT(declared, HasSubstr(std::string("zone \"") + zone + "\"")) << zone;

  auto refused =
      send("POST", "/api/v1/zones", R"({"name":"admin.example","nameserver":"ns1.example.net"})");
  ASSERT_EQ(refused.status, 409) << refused.body;
  auto body = object(refused);
  EXPECT_EQ(body["code"].as_string(), "ZONE_EXISTS");
  EXPECT_EQ(body["detail"].as_string(),
            "admin.example is already declared in BIND's configuration at " + local + ":3");
  EXPECT_EQ(fileText(mount / "zones.conf"), declared);
  EXPECT_FALSE(zones::ZoneExists(mount, "admin.example"));
}

TEST_F(ZoneRefusals, DefaultTTLsBINDCannotHoldAreRefused) {
  placeZone("example.com", std::string(kHandWritten));
  std::string before = fileText(zoneFile("example.com"));
  for (const char* ttl : {"2147483648", "-1"}) {
    auto update =
        send("PUT", "/api/v1/zones/example.com", std::string(R"({"default_ttl":)") + ttl + "}");
    EXPECT_EQ(update.status, 400) << ttl << ": " << update.body;
    auto create = send("POST", "/api/v1/zones",
                       std::string(R"({"name":"example.net","nameserver":"ns1.example.org",)") +
                           R"("default_ttl":)" + ttl + "}");
    EXPECT_EQ(create.status, 400) << ttl << ": " << create.body;
  }
  EXPECT_EQ(fileText(zoneFile("example.com")), before);
  EXPECT_FALSE(zones::ZoneExists(mount, "example.net"));
}

TEST_F(ZoneRefusals, IDsFromCreateBulkAndUpdateWorkLater) {
  placeZone("example.com", std::string(kHandWritten));
  auto created =
      object(send("POST", "/api/v1/records",
                  R"({"zone_id":"example.com","name":"a","type":"A","value":"192.0.2.1"})"));
  std::string id(created["id"].as_string());
  EXPECT_EQ(id, zones::recordID("a", "A", "192.0.2.1", 3600));

  auto updated = send("PUT", "/api/v1/records/" + id + "?zone=example.com",
                      R"({"name":"a","type":"A","value":"192.0.2.2","ttl":600})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  std::string newID(object(updated)["id"].as_string());
  EXPECT_EQ(newID, zones::recordID("a", "A", "192.0.2.2", 600));
  EXPECT_EQ(send("DELETE", "/api/v1/records/" + newID + "?zone=example.com").status, 200);

  auto bulk = object(send("POST", "/api/v1/records/bulk",
                          R"({"zone_id":"example.com","records":[
                              {"name":"b","type":"A","value":"192.0.2.3"}]})"));
  std::string bulkID(bulk["records"].as_array()[0].as_object().at("id").as_string());
  EXPECT_EQ(send("DELETE", "/api/v1/records/" + bulkID + "?zone=example.com").status, 200);
}

TEST_F(ZoneRefusals, UntouchedRecordsKeepTheirHandWrittenForm) {
  placeZone("example.com", std::string(kHandWritten) +
                               "dkim\tIN\tTXT\t( \"v=DKIM1; k=rsa; \"\n\t\"p=MIGf\\059x\" )\n"
                               "$ORIGIN sub.example.com.\nweb IN CNAME lb.farm\n");
  auto records = recordsOf("example.com");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].Name, "www");
  EXPECT_EQ(records[2].Type, "AAAA");
  EXPECT_EQ(records[3].Value, "v=DKIM1; k=rsa; p=MIGf;x");
  EXPECT_EQ(records[4].Name, "web.sub");
  EXPECT_EQ(records[4].Value, "lb.farm.sub.example.com");

  ASSERT_EQ(send("POST", "/api/v1/records",
                 R"({"zone_id":"example.com","name":"new","type":"A","value":"192.0.2.7"})")
                .status,
            201);
  std::string text = fileText(zoneFile("example.com"));
  EXPECT_THAT(text, HasSubstr("\"v=DKIM1; k=rsa; \" \"p=MIGf\\059x\""));
  EXPECT_THAT(text, HasSubstr("$ORIGIN sub.example.com.\nweb 3600 IN CNAME lb.farm\n"));
  auto again = recordsOf("example.com");
  ASSERT_EQ(again.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(again[i], records[i]) << i;
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// named refuses a primary zone whose host names break check-names ("fail"
// unless BIND's options say otherwise), where named-checkzone alone only
// warns: such names are refused up front, naming the field.
TEST_F(ZoneRefusals, HostNamesCheckNamesRefusesAreRefusedUpFront) {
  placeZone("example.com", std::string(kHandWritten));
  auto created = send("POST", "/api/v1/zones",
                      R"({"name":"_u.test","nameserver":"ns1.example.net",)"
                      R"("admin_email":"hostmaster@example.net"})");
  ASSERT_EQ(created.status, 201) << created.body;
  struct Case {
    const char* body;
    int status;
    const char* detail;
  };
  const Case cases[] = {
      {R"({"zone_id":"example.com","name":"my_host","type":"A","value":"192.0.2.9"})", 400,
       "name: my_host.example.com"},
      {R"({"zone_id":"example.com","name":"v6_host","type":"AAAA","value":"2001:db8::9"})", 400,
       "name: v6_host.example.com"},
      {R"({"zone_id":"example.com","name":"@","type":"MX","value":"mail_1.example.net","priority":10})",
       400, "value: mail_1.example.net"},
      {R"({"zone_id":"example.com","name":"sub","type":"NS","value":"ns_1.example.net"})", 400,
       "value: ns_1.example.net"},
      {R"({"zone_id":"_u.test","name":"www","type":"A","value":"192.0.2.9"})", 400,
       "name: www._u.test"},
      {R"({"zone_id":"example.com","name":"_acme-challenge","type":"TXT","value":"token"})", 201,
       nullptr},
      {R"({"zone_id":"example.com","name":"sel._domainkey","type":"TXT","value":"v=DKIM1"})", 201,
       nullptr},
      {R"({"zone_id":"example.com","name":"_sip._tcp","type":"SRV","value":"sip.example.net","priority":1,"weight":1,"port":5060})",
       201, nullptr},
  };
  for (const auto& c : cases) {
    std::string zone =
        std::string(c.body).find("_u.test") != std::string::npos ? "_u.test" : "example.com";
    std::string before = fileText(zoneFile(zone));
    auto answer = send("POST", "/api/v1/records", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body << ": " << answer.body;
    if (c.detail == nullptr) continue;
    auto body = object(answer);
    EXPECT_EQ(body["error"].as_string(), "invalid record") << c.body;
    EXPECT_THAT(std::string(body["detail"].as_string()), StartsWith(c.detail)) << c.body;
    EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("check-names")) << c.body;
    EXPECT_EQ(fileText(zoneFile(zone)), before) << c.body;
  }
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

// Where BIND's options relax check-names, so does the gate.
TEST_F(ZoneRefusals, CheckNamesFollowsBINDsOptions) {
  placeZone("example.com", std::string(kHandWritten));
  const std::pair<const char*, int> policies[] = {
      {"options {\n    check-names master warn;\n};\n", 201},
      {"options {\n    check-names primary ignore;\n};\n", 201},
      {"options {\n    check-names master fail;\n};\n", 400},
      {"options {\n    // check-names master warn;\n    check-names slave ignore;\n};\n", 400},
  };
  int n = 0;
  for (const auto& [options, status] : policies) {
    std::ofstream(bindDir / "named.conf.options", std::ios::trunc) << options;
    std::string name = "my_host" + std::to_string(n++);
    auto answer = send(
        "POST", "/api/v1/records",
        R"({"zone_id":"example.com","name":")" + name + R"(","type":"A","value":"192.0.2.9"})");
    EXPECT_EQ(answer.status, status) << options << answer.body;
  }
}

}  // namespace
}  // namespace quorvane::testing
