/*
 * Sends zone creation requests through the API and compares the answer with what is left behind:
 * the zone file, zones.conf, the audit log, the systemctl log and webhook deliveries. Tests either
 * use createZone and look at the returned body, or call authed directly when the status matters,
 * as with 400, 409 and 500. Defaults, a broken named.conf or a failing systemctl are put in place
 * after the server has started but before the request that should feel them. Accepted zones are
 * often passed to checkzoneProblems as well, where an empty string means there is nothing to
 * complain about.
 */
#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "api/zones/initial_records.hpp"
#include "authed_call.hpp"
#include "unit/observe/webhook_receiver.hpp"
#include "zones/zone_defaults.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Start of the warning for a zone that was stored but not reloaded. The reason follows directly,
// so a systemctl that exits with 1 gives this text plus "exit status 1".
constexpr std::string_view kReloadFailed = "zone written but BIND reload failed: ";

class ZoneCreate : public AuthedApiFixture {
 protected:
  // GoogleTest runs just the most derived SetUp, so the base one has to be called here, and before
  // the server starts.
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  // Returns void because ASSERT_TRUE needs that. A failed save ends this helper but not the
  // calling test, which then runs on without the defaults.
  void saveDefaults(zones::ZoneDefaults defaults) {
    ASSERT_TRUE(zones::SaveZoneDefaults(mount, defaults));
  }

  // Every file under the mount point but zones.conf.
  std::vector<std::string> storedFiles() const {
    // Paths are relative to the mount point, which keeps a failure message short. Directories are
    // not listed, so an empty result means no files, not an untouched tree.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mount))
      if (entry.is_regular_file() && entry.path().filename() != "zones.conf")
        files.push_back(std::filesystem::relative(entry.path(), mount).string());
    return files;
  }
};

// The submitted name has blanks, capitals and a trailing dot, and " Example.COM. " must come out
// as "example.com" everywhere: in the answer, the path, the declaration and the audit entry.
TEST_F(ZoneCreate, CanonicalNameDeclaredLoadableAuditedAndReloaded) {
  auto body = createZone(
      R"({"name":" Example.COM. ","nameserver":"ns1.example.net","admin_email":"hostmaster@example.com","description":"shop","default_ttl":600})");

  auto zone = body.at("zone").as_object();
  EXPECT_EQ(zone.at("id").as_string(), "example.com");
  EXPECT_EQ(zone.at("name").as_string(), "example.com");
  EXPECT_EQ(zone.at("type").as_string(), "master");
  EXPECT_EQ(zone.at("description").as_string(), "shop");
  EXPECT_EQ(zone.at("status").as_string(), "active");
  EXPECT_EQ(zone.at("nameserver").as_string(), "ns1.example.net");
  EXPECT_EQ(zone.at("default_ttl").as_int64(), 600);
  EXPECT_FALSE(zone.at("dnssec").as_bool());
  // The creation time differs on each run, so the test asks just that it is not the zero time.
  EXPECT_NE(zone.at("created_at").as_string(), kZeroTimeText);
  EXPECT_FALSE(body.contains("warning"));
  EXPECT_FALSE(body.contains("warnings"));

  // The first two letters of the zone name are directory levels, so "example.com" is stored under
  // e/x.
  EXPECT_TRUE(std::filesystem::exists(mount / "e/x/example.com/example.com.zone"));
  EXPECT_THAT(checkzoneProblems("example.com"), "");
  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("$TTL 600\n"));
  EXPECT_THAT(file, HasSubstr("@ IN SOA ns1.example.net. hostmaster.example.com. ("));
  EXPECT_THAT(file, HasSubstr("@ IN NS ns1.example.net.\n"));
  EXPECT_THAT(readText(mount / "zones.conf"), HasSubstr("zone \"example.com\""));

  auto audited = auditLog->Tail(10);
  ASSERT_TRUE(audited);
  // This has to be an ASSERT, since front() on an empty result is undefined.
  ASSERT_EQ(audited->size(), 1u);
  EXPECT_EQ(audited->front().action, "CREATE_ZONE");
  EXPECT_EQ(audited->front().zone, "example.com");
  EXPECT_EQ(audited->front().user, "token:legacy");
  // ElementsAre wants exactly this one line, so a second reload for the same request would fail
  // too.
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));
}

// The second request spells the name differently and brings another name server. A handler that
// compared raw names would miss the conflict, and one that overwrote the file would leave
// ns9.x.net in it.
TEST_F(ZoneCreate, ExistingZoneIsConflictAndUntouched) {
  createZone(R"({"name":"example.com","nameserver":"ns1.example.net"})");
  std::string before = readText(zoneFile("example.com"));

  auto again =
      authed("POST", "/api/v1/zones", R"({"name":"EXAMPLE.com.","nameserver":"ns9.x.net"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(
      again.body,
      R"({"code":"ZONE_ALREADY_EXISTS","detail":"example.com","error":"zone already exists"})");
  EXPECT_EQ(readText(zoneFile("example.com")), before);
  // The single entry belongs to the first create; the refused one adds none.
  EXPECT_EQ(auditLog->Tail(10)->size(), 1u);
}

// All cases share one mount point and are checked for traces once, after the loop. A file, reload
// or audit entry caused by any of them fails the test, though not under the name of the case.
TEST_F(ZoneCreate, RefusedRequestsWriteNothing) {
  struct Case {
    std::string body;
    std::string error;
    std::string detail;  // prefix
  };
  const Case cases[] = {
      {R"({"name":"localhost"})", "invalid zone name",
       "zone name must contain at least one dot (e.g. example.com)"},
      {R"({"name":"bad zone.com"})", "invalid zone name", ""},
      {R"({"name":"../x.com"})", "invalid zone name", ""},
      {R"({})", "invalid request", ""},
      {R"({"name":""})", "invalid request", ""},
      {R"({"name":5})", "invalid request", ""},
      {"not json", "invalid request", ""},
      // Name server and mailbox end up in the SOA line: nothing there may
      // break the file or smuggle records into it.
      {R"({"name":"example.com","nameserver":"ns1.example.net.\n@ IN NS evil.example."})",
       "invalid request", "Primary name server"},
      {R"({"name":"example.com","nameserver":"ns1 example.net"})", "invalid request",
       "Primary name server"},
      // The address of a name server inside the zone: an IP address, and
      // only for such a name server.
      {R"({"name":"example.com","nameserver":"ns1.example.com","nameserver_ip":"192.0.2"})",
       "invalid request", "Name server address: 192.0.2 is not an IPv4 or IPv6 address"},
      {R"({"name":"example.com","nameserver":"ns1.example.net","nameserver_ip":"192.0.2.1"})",
       "invalid request", "Name server address: ns1.example.net lies outside example.com"},
      {R"({"name":"example.com","nameserver":"@"})", "invalid request", ""},
      {R"({"name":"example.com","admin_email":"host master@example.com"})", "invalid request", ""},
      {R"({"name":"example.com","admin_email":"a@example.com ; 1 2 3 4 5"})", "invalid request",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = authed("POST", "/api/v1/zones", c.body);
    EXPECT_EQ(refused.status, 400);
    auto body = object(refused);
    EXPECT_EQ(body["error"].as_string(), c.error);
    EXPECT_THAT(std::string(body["detail"].as_string()), StartsWith(c.detail));
    // An empty prefix in the table matches every detail, so this line makes sure that the answer
    // still explains the refusal.
    EXPECT_NE(body["detail"].as_string(), "");
    // Just the name errors have their code checked; for the other refusals the table fixes the
    // error text and the start of the detail.
    if (c.error == "invalid zone name") {
      EXPECT_EQ(body["code"].as_string(), "ZONE_INVALID_NAME");
    }
  }
  EXPECT_THAT(storedFiles(), ::testing::IsEmpty());
  EXPECT_THAT(systemctlLog(), ::testing::IsEmpty());
  EXPECT_TRUE(auditLog->Tail(10)->empty());
}

// ns1.example.com lies inside example.com, so nobody outside the zone can supply its address. The
// handler takes the saved ServerIP, writes it under the relative name "ns1" and reports the added
// record as a warning.
TEST_F(ZoneCreate, InZoneNameServerGetsGlueFromTheServerAddress) {
  saveDefaults({.ServerIP = "192.0.2.10"});
  auto body = createZone(R"({"name":"example.com","nameserver":"ns1.example.com"})");
  EXPECT_EQ(body["warning"].as_string(),
            "auto-created glue A record ns1.example.com \u2192 192.0.2.10 (in-zone NS target)");
  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("ns1 3600 IN A 192.0.2.10\n"));
  EXPECT_THAT(file, HasSubstr("@ IN NS ns1.example.com.\n"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

// BIND would refuse a zone whose in-zone name server has no address: the
// zone is not created, and the answer says what to set.
TEST_F(ZoneCreate, InZoneNameServerWithoutServerAddressIsRefused) {
  // No defaults are saved in this test, so there is no ServerIP to build the glue from; that is
  // the one difference from the test above.
  auto answer =
      authed("POST", "/api/v1/zones", R"({"name":"example.com","nameserver":"ns1.example.com"})");
  ASSERT_EQ(answer.status, 400) << answer.body;
  auto body = object(answer);
  EXPECT_EQ(body["code"].as_string(), "ZONE_REJECTED");
  std::string detail(body["detail"].as_string());
  EXPECT_THAT(detail, HasSubstr("NS 'ns1.example.com' has no address records"));
  EXPECT_THAT(detail, HasSubstr("(Name server address)"));
  // The administrator's terms: no file of ours, no line twice; the checker's
  // own words stay under "details".
  EXPECT_THAT(detail, Not(HasSubstr("/")));
  EXPECT_THAT(detail, Not(HasSubstr("not loaded due to errors")));
  ASSERT_TRUE(body.contains("details")) << answer.body;
  EXPECT_THAT(json::serialize(body["details"]), HasSubstr("not loaded due to errors"));
  // Looks at the mount point itself, because a 400 alone would not show that the zone is absent
  // there.
  EXPECT_FALSE(zones::ZoneExists(mount, "example.com"));
}

// The name server's address given with the zone becomes its glue, A or
// AAAA as the address is, and the zone loads.
TEST_F(ZoneCreate, NameServerAddressInsideTheZoneBecomesItsGlue) {
  // No ServerIP is saved here, so the glue can come from nowhere but the nameserver_ip of the
  // request.
  struct Case {
    std::string zone, address, glue;
  };
  const Case cases[] = {
      {"shop.test", "192.0.2.53", "ns1 3600 IN A 192.0.2.53"},
      {"shop6.test", "2001:db8::53", "ns1 3600 IN AAAA 2001:db8::53"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    auto body =
        createZone(fmt::format(R"({{"name":"{}","nameserver":"ns1.{}","nameserver_ip":"{}"}})",
                               c.zone, c.zone, c.address));
    // Glue the caller asked for is no surprise and gives no warning, unlike glue taken from the
    // defaults.
    EXPECT_FALSE(body.contains("warning")) << json::serialize(body);
    EXPECT_THAT(readText(zoneFile(c.zone)), HasSubstr(c.glue));
    EXPECT_EQ(checkzoneProblems(c.zone), "");
  }
}

// With use_defaults the two fields follow different rules: the saved name servers win over the
// request's nameserver, while an admin_email in the request wins over the saved one.
TEST_F(ZoneCreate, DefaultsGiveApexNameServersAndMailbox) {
  saveDefaults({.Nameservers = {"ns1.example.net", "ns2.example.net"},
                .AdminEmail = "dns@example.net",
                .ServerIP = "192.0.2.10"});
  auto body = createZone(
      R"({"name":"example.com","use_defaults":true,"nameserver":"ignored.example.org"})");
  auto zone = body["zone"].as_object();
  EXPECT_EQ(zone["nameserver"].as_string(), "ns1.example.net");
  EXPECT_EQ(zone["admin_email"].as_string(), "dns@example.net");
  // A ServerIP is saved, yet both name servers lie outside example.com, so no glue is made and
  // nothing is reported.
  EXPECT_FALSE(body.contains("warning"));

  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("@ IN SOA ns1.example.net. dns.example.net. ("));
  EXPECT_THAT(file, HasSubstr("@ 3600 IN NS ns1.example.net.\n@ 3600 IN NS ns2.example.net.\n"));
  // Name servers from the defaults are written as records with their own TTL. The form without a
  // TTL, used for a nameserver given in the request, must not appear beside them.
  EXPECT_THAT(file, Not(HasSubstr("@ IN NS")));
  EXPECT_EQ(checkzoneProblems("example.com"), "");

  // The second zone needs another name, as example.com is taken by now.
  auto own =
      createZone(R"({"name":"example.org","use_defaults":true,"admin_email":"me@example.org"})");
  EXPECT_EQ(own["zone"].as_object()["admin_email"].as_string(), "me@example.org");
}

TEST_F(ZoneCreate, DefaultsInZoneNameServerGetsGlue) {
  // The first name server is saved with a trailing dot and the second without. The file must show
  // one dot at the end, not two, and the dotted form must still be seen as in-zone.
  saveDefaults({.Nameservers = {"ns1.example.com.", "ns2.example.net"}, .ServerIP = "192.0.2.10"});
  createZone(R"({"name":"example.com","use_defaults":true})");
  std::string file = readText(zoneFile("example.com"));
  EXPECT_THAT(file, HasSubstr("@ 3600 IN NS ns1.example.com.\n"));
  EXPECT_THAT(file, HasSubstr("ns1 3600 IN A 192.0.2.10\n"));
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

// Missing defaults are the caller's to set and give 400; a file that cannot be parsed is a server
// failure and gives 500. The missing case has to run first, before the broken file is written.
TEST_F(ZoneCreate, DefaultsMissingOrUnreadable) {
  auto none = authed("POST", "/api/v1/zones", R"({"name":"example.com","use_defaults":true})");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(
      none.body,
      R"({"detail":"set default nameservers in Settings before using defaults","error":"no zone defaults configured"})");

  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next request.
  std::ofstream(mount / "zone-defaults.json") << "{not json";
  auto broken = authed("POST", "/api/v1/zones", R"({"name":"example.com","use_defaults":true})");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(object(broken)["error"].as_string(), "failed to load zone defaults");
  EXPECT_FALSE(zones::ZoneExists(mount, "example.com"));
}

// A failed reload does not undo the create. One warning is sent as the string "warning", two or
// more problems as the array "warnings".
TEST_F(ZoneCreate, FailedReloadKeepsTheZoneAndWarns) {
  systemctlExits(1);
  auto body = createZone(R"({"name":"example.com","nameserver":"ns1.example.net"})");
  EXPECT_EQ(body["warning"].as_string(), std::string(kReloadFailed) + "exit status 1");
  EXPECT_TRUE(zones::ZoneExists(mount, "example.com"));

  // systemctl still fails at this point, so adding glue gives the second create two warnings, with
  // the glue first and the reload after it.
  saveDefaults({.ServerIP = "192.0.2.10"});
  auto both = createZone(R"({"name":"example.org","nameserver":"ns1.example.org"})");
  auto warnings = both["warnings"].as_array();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(std::string(warnings[0].as_string()), StartsWith("auto-created glue A record"));
  EXPECT_EQ(warnings[1].as_string(), std::string(kReloadFailed) + "exit status 1");
}

// The configuration is checked before systemctl is called, so the log stays empty and the warning
// carries the checker's words about the bad option.
TEST_F(ZoneCreate, BrokenBindConfigurationBlocksTheReloadOnly) {
  std::ofstream(bindDir / "named.conf") << "options { nonsense; };\n";
  auto body = createZone(R"({"name":"example.com","nameserver":"ns1.example.net"})");
  EXPECT_THAT(std::string(body["warning"].as_string()), StartsWith(kReloadFailed));
  EXPECT_THAT(std::string(body["warning"].as_string()), HasSubstr("nonsense"));
  EXPECT_THAT(systemctlLog(), ::testing::IsEmpty());
  EXPECT_TRUE(zones::ZoneExists(mount, "example.com"));
}

TEST_F(ZoneCreate, UnwritableDeclarationsRollTheZoneBack) {
  // A first successful create sets the baseline: one audit entry and one reload, which the checks
  // at the end must find unchanged.
  createZone(R"({"name":"example.org","nameserver":"ns1.example.net"})");
  std::string declared = readText(mount / "zones.conf");
  // zones.conf replaced by a directory: the rename over it fails.
  std::filesystem::remove(mount / "zones.conf");
  std::filesystem::create_directory(mount / "zones.conf");

  auto failed =
      authed("POST", "/api/v1/zones", R"({"name":"example.com","nameserver":"ns1.example.net"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(object(failed)["error"].as_string(), "failed to update zones.conf (zone rolled back)");
  // The whole directory of the zone has to go, not just the file in it.
  EXPECT_FALSE(std::filesystem::exists(mount / "e/x/example.com"));
  EXPECT_TRUE(zones::ZoneExists(mount, "example.org"));
  EXPECT_EQ(auditLog->Tail(10)->size(), 1u);
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));
}

TEST_F(ZoneCreate, AnnouncesTheNewZone) {
  LoopbackReceiver receiver;
  // The subscription must exist before the zone is created, or there would be nobody to announce
  // it to.
  ASSERT_TRUE(webhookStore->Create("ops", receiver.url("/zones"), "", {"zone.created"}));
  createZone(R"({"name":"Example.com","nameserver":"ns1.example.net"})");
  // Waits for the store to finish its deliveries; counting the requests earlier could find none.
  webhookStore->waitIdle();
  auto received = receiver.requestsTo("/zones");
  ASSERT_EQ(received.size(), 1u);
  auto event = json::parse(received[0].body)->as_object();
  EXPECT_EQ(event["event"].as_string(), "zone.created");
  EXPECT_EQ(event["zone"].as_string(), "example.com");
  EXPECT_EQ(event["actor"].as_string(), "token:legacy");
  // The event is about a zone as a whole, so it has no record member.
  EXPECT_FALSE(event.contains("record"));
}

TEST_F(ZoneCreate, RacingCreatesOfOneZoneMakeOneZone) {
  // Differently spelt names share the canonical zone's lock.
  const std::string spellings[] = {"example.com", "EXAMPLE.com.", "Example.Com", "example.COM"};
  // Sized before the threads start, so each one writes to its own element and the vector never
  // reallocates under them.
  std::vector<int> statuses(std::size(spellings));
  {
    // A jthread joins when destroyed, so the end of this block waits for all requests before the
    // statuses are counted.
    std::vector<std::jthread> threads;
    // The index is captured by value, because the loop changes it while earlier threads are still
    // running.
    for (size_t i = 0; i < std::size(spellings); ++i)
      threads.emplace_back([&, i] {
        statuses[i] = authed("POST", "/api/v1/zones",
                             R"({"name":")" + spellings[i] + R"(","nameserver":"ns1.example.net"})")
                          .status;
      });
  }
  // Four requests must split into one 201 and three 409, whichever thread comes first.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 3);
  EXPECT_EQ(auditLog->Tail(10)->size(), 1u);
  EXPECT_EQ(checkzoneProblems("example.com"), "");
}

}  // namespace
}  // namespace quorvane::testing
