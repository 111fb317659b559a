#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/common/handler_context.hpp"
#include "authed_call.hpp"
#include "bind/zone_check.hpp"
#include "unit/observe/webhook_receiver.hpp"
#include "zones/metadata.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ZoneChange : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  // example.com with a delegation, served by ns1.example.net.
  void seedExample() {
    zones::Zone zone{.Name = "example.com",
                     .Nameserver = "ns1.example.net",
                     .AdminEmail = "hostmaster@example.com",
                     .DefaultTTL = 7200};
    zones::Records records{
        {{.Name = "@", .Type = "NS", .Value = "ns1.example.net.", .TTL = 3600}},
        {{.Name = "@", .Type = "NS", .Value = "ns2.example.net.", .TTL = 3600}},
        {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}},
        {{.Name = "dev", .Type = "NS", .Value = "ns.dev.example.org.", .TTL = 3600}},
    };
    ASSERT_TRUE(zones::WriteZone(mount, zone, records, {2024, 1, 1}));
    ASSERT_TRUE(h().Zones.syncZonesConf(mount));
  }

  api::H& h() { return app->handlers(); }

  std::string serial() { return zones::ParseCurrentSerial(zoneFile("example.com")); }

  std::vector<std::string> lines(const std::string& text, std::string_view containing) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find(containing) != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_F(ZoneChange, EmptyUpdateKeepsSOAValuesAndAdvancesTheSerial) {
  seedExample();
  std::string before = serial();
  auto updated = authed("PUT", "/api/v1/zones/example.com", "{}");
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.body, R"({"message":"zone updated"})");
  EXPECT_GT(serial(), before);
  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("$TTL 7200\n"));
  EXPECT_THAT(file, HasSubstr("@ IN SOA ns1.example.net. hostmaster.example.com. ("));
  EXPECT_THAT(file, HasSubstr("www 300 IN A 192.0.2.1\n"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");

  auto audited = auditLog->Tail(10);
  ASSERT_EQ(audited->size(), 1u);
  EXPECT_EQ(audited->front().action, "UPDATE_ZONE");
  EXPECT_EQ(audited->front().zone, "example.com");
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));
}

TEST_F(ZoneChange, UpdateChangesSOAValues) {
  seedExample();
  auto updated = authed("PUT", "/api/v1/zones/Example.COM.",
                        R"({"nameserver":"ns2.example.net.","admin_email":"dns.admin@example.com",)"
                        R"("default_ttl":900})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("$TTL 900\n"));
  EXPECT_THAT(file, HasSubstr("@ IN SOA ns2.example.net. dns\\.admin.example.com. ("));
  EXPECT_EQ(checkzoneProblems("example.com"), "");
  EXPECT_EQ(auditLog->Tail(1)->front().zone, "Example.COM.");
}

TEST_F(ZoneChange, DefaultsReplaceOnlyTheApexNameServers) {
  seedExample();
  ASSERT_TRUE(zones::SaveZoneDefaults(
      mount,
      {.Nameservers = {"a.ns.example.org.", "b.ns.example.org"}, .AdminEmail = "x@example.org"}));
  auto updated = authed("PUT", "/api/v1/zones/example.com", R"({"use_defaults":true})");
  ASSERT_EQ(updated.status, 200) << updated.body;

  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(lines(file, " NS "),
              ElementsAre("dev 3600 IN NS ns.dev.example.org.", "@ 3600 IN NS a.ns.example.org.",
                          "@ 3600 IN NS b.ns.example.org."));
  EXPECT_THAT(file, HasSubstr("@ IN SOA a.ns.example.org. x.example.org. ("));
  EXPECT_THAT(file, HasSubstr("www 300 IN A 192.0.2.1\n"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

TEST_F(ZoneChange, DefaultsWithInZoneNameServerAddGlue) {
  seedExample();
  ASSERT_TRUE(zones::SaveZoneDefaults(
      mount, {.Nameservers = {"ns1.example.com"}, .ServerIP = "192.0.2.53"}));
  auto updated = authed("PUT", "/api/v1/zones/example.com", R"({"use_defaults":true})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  // Glue warnings are not reported by this endpoint.
  EXPECT_EQ(updated.body, R"({"message":"zone updated"})");
  EXPECT_THAT(readText(zoneFile("example.com")), HasSubstr("ns1 3600 IN A 192.0.2.53\n"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

TEST_F(ZoneChange, RefusedUpdatesLeaveTheFile) {
  seedExample();
  std::string before = readText(zoneFile("example.com"));
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"", 400, "invalid request"},
      {R"({"default_ttl":"long"})", 400, "invalid request"},
      {R"({"nameserver":"ns1.example.net.\nwww IN A 203.0.113.66"})", 400, "invalid request"},
      {R"({"admin_email":"root@example.com\n"})", 400, "invalid request"},
      {R"({"admin_email":"r\"oot@example.com"})", 400, "invalid request"},
      {R"({"use_defaults":true})", 400, "no zone defaults configured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = authed("PUT", "/api/v1/zones/example.com", c.body);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(object(refused)["error"].as_string(), c.error);
  }
  EXPECT_EQ(readText(zoneFile("example.com")), before);
  EXPECT_TRUE(auditLog->Tail(10)->empty());
  EXPECT_THAT(systemctlLog(), ::testing::IsEmpty());
}

TEST_F(ZoneChange, UnreadableZoneFileIsNeverReplaced) {
  seedExample();
  std::string broken = readText(zoneFile("example.com")) + "long 60 IN TXT \"" +
                       std::string(zones::kMaxZoneLine, 'x') + "\"\nafter 60 IN A 192.0.2.9\n";
  std::ofstream(zoneFile("example.com"), std::ios::binary) << broken;
  auto failed = authed("PUT", "/api/v1/zones/example.com", "{}");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(object(failed)["error"].as_string(), "failed to update zone");
  EXPECT_EQ(readText(zoneFile("example.com")), broken);
}

TEST_F(ZoneChange, UpdateReportsCheckerAndReloadTrouble) {
  seedExample();
  systemctlExits(1);
  auto reloadOnly = object(authed("PUT", "/api/v1/zones/example.com", "{}"));
  EXPECT_EQ(reloadOnly["warning"].as_string(),
            "zone written but BIND reload failed: exit status 1");

  // An in-zone name server without an address: written, but BIND would
  // refuse to load the zone.
  zones::Zone lame{.Name = "example.org"};
  ASSERT_TRUE(zones::WriteZone(
      mount, lame, {{{.Name = "@", .Type = "NS", .Value = "ns1.example.org.", .TTL = 3600}}}));
  auto both = authed("PUT", "/api/v1/zones/example.org", "{}");
  EXPECT_EQ(both.status, 200);
  auto warnings = object(both)["warnings"].as_array();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(std::string(warnings[0].as_string()),
              StartsWith("named-checkzone rejected the zone: "));
  EXPECT_THAT(std::string(warnings[1].as_string()), StartsWith("zone written but BIND reload"));
  EXPECT_EQ(auditLog->Tail(1)->front().zone, "example.org");
}

TEST_F(ZoneChange, DeleteUndeclaresRemovesFilesAndMetadata) {
  seedExample();
  ASSERT_TRUE(zones::SetDNSSEC(mount, "example.com", true));
  ASSERT_TRUE(h().Zones.syncZonesConf(mount));
  ASSERT_THAT(readText(mount / "zones.conf"), HasSubstr("dnssec-policy"));
  createZone(R"({"name":"example.org","nameserver":"ns1.example.net"})");
  LoopbackReceiver receiver;
  ASSERT_TRUE(webhookStore->Create("ops", receiver.url("/z"), "", {}));

  auto deleted = authed("DELETE", "/api/v1/zones/Example.com");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.body, R"({"message":"zone deleted"})");
  EXPECT_FALSE(std::filesystem::exists(mount / "e/x/example.com"));
  std::string declared = readText(mount / "zones.conf");
  EXPECT_THAT(declared, Not(HasSubstr("example.com")));
  EXPECT_THAT(declared, HasSubstr("zone \"example.org\""));
  EXPECT_FALSE(zones::LoadMeta(mount)->contains("example.com"));
  EXPECT_EQ(auditLog->Tail(1)->front().action, "DELETE_ZONE");
  EXPECT_EQ(auditLog->Tail(1)->front().zone, "Example.com");
  webhookStore->waitIdle();
  auto events = receiver.requestsTo("/z");
  ASSERT_EQ(events.size(), 1u);
  auto event = json::parse(events[0].body)->as_object();
  EXPECT_EQ(event["event"].as_string(), "zone.deleted");
  EXPECT_EQ(event["zone"].as_string(), "Example.com");
  EXPECT_EQ(event["actor"].as_string(), "token:legacy");

  // Re-created, the zone starts with DNSSEC off.
  createZone(R"({"name":"example.com","nameserver":"ns1.example.net"})");
  EXPECT_THAT(readText(mount / "zones.conf"), Not(HasSubstr("dnssec-policy")));
  EXPECT_FALSE(object(authed("GET", "/api/v1/zones/example.com"))["dnssec"].as_bool());
}

TEST_F(ZoneChange, DeleteWithUnwritableDeclarationsDeletesNothing) {
  seedExample();
  std::filesystem::remove(mount / "zones.conf");
  std::filesystem::create_directory(mount / "zones.conf");
  auto failed = authed("DELETE", "/api/v1/zones/example.com");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(object(failed)["error"].as_string(), "failed to update zones.conf");
  EXPECT_TRUE(zones::ZoneExists(mount, "example.com"));
  EXPECT_TRUE(auditLog->Tail(10)->empty());
}

TEST_F(ZoneChange, DeleteWithFailedReloadWarns) {
  seedExample();
  systemctlExits(1);
  auto deleted = object(authed("DELETE", "/api/v1/zones/example.com"));
  EXPECT_EQ(deleted["message"].as_string(), "zone deleted");
  EXPECT_EQ(deleted["warning"].as_string(), "zone written but BIND reload failed: exit status 1");
  EXPECT_FALSE(zones::ZoneExists(mount, "example.com"));
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

TEST_F(ZoneChange, CheckerWarningsStaySmallForVeryBrokenZones) {
  zones::Zone zone{.Name = "example.com",
                   .Nameserver = "ns1.example.net",
                   .AdminEmail = "hostmaster@example.com"};
  zones::Records records{{{.Name = "@", .Type = "NS", .Value = "ns1.example.net.", .TTL = 3600}}};
  // Every name holds a CNAME beside other data: one complaint per name.
  for (int i = 0; i < 400; ++i) {
    std::string name = "host" + std::to_string(i);
    records.push_back({{.Name = name, .Type = "CNAME", .Value = "www.example.net.", .TTL = 300}});
    records.push_back({{.Name = name, .Type = "A", .Value = "192.0.2.1", .TTL = 300}});
  }
  ASSERT_TRUE(zones::WriteZone(mount, zone, records, {2024, 1, 1}));
  auto checked = bind::CheckZoneFile("example.com", *zones::ZoneFilePath(mount, "example.com"));
  ASSERT_FALSE(checked);
  std::string warning = checked.error().message;
  EXPECT_THAT(warning, HasSubstr("CNAME and other data"));
  EXPECT_LE(warning.size(), 2200u);
  EXPECT_THAT(warning, ::testing::EndsWith("\n…"));
}

}  // namespace
}  // namespace quorvane::testing
