#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include "api/zones/zone_defaults_handlers.hpp"
#include "authed_call.hpp"
#include "sys/text.hpp"
#include "zones/zone_defaults.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(NormalizeZoneDefaults, AcceptsAndNormalises) {
  struct Case {
    std::vector<std::string> nameservers;
    std::string admin, ip;
    zones::ZoneDefaults want;
  };
  const Case cases[] = {
      {{" NS1.Example.net. ", "ns1.example.net", "", "ns2.example.net"},
       "",
       "",
       {.Nameservers = {"ns1.example.net", "ns2.example.net"}}},
      {{"ns_1.example.net", "Ns1.example.net"},
       " hostmaster@example.net ",
       " 192.0.2.10 ",
       {.Nameservers = {"ns_1.example.net", "ns1.example.net"},
        .AdminEmail = "hostmaster@example.net",
        .ServerIP = "192.0.2.10"}},
      {{"  ", "."},
       "Hostmaster.Example.net",
       "::ffff:192.0.2.10",
       {.AdminEmail = "Hostmaster.Example.net", .ServerIP = "::ffff:192.0.2.10"}},
      {{}, "", "", {}},
  };
  for (const auto& c : cases) {
    auto got = api::normalizeZoneDefaults(c.nameservers, c.admin, c.ip);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(NormalizeZoneDefaults, RefusesWithTheFirstProblem) {
  struct Case {
    std::vector<std::string> nameservers;
    std::string admin, ip, error;
  };
  const Case cases[] = {
      {{"ns1.example.net", "ns 1.example.net", "bad!"},
       "",
       "",
       "NS value: label \"ns 1\" contains invalid character ' '"},
      {{}, "hostmaster", "", "Admin mailbox must look like an email address"},
      {{}, "", "2001:db8::1", "server_ip must be a valid IPv4 address"},
      {{}, "", "192.0.2.300", "server_ip must be a valid IPv4 address"},
  };
  for (const auto& c : cases) {
    auto got = api::normalizeZoneDefaults(c.nameservers, c.admin, c.ip);
    ASSERT_FALSE(got) << c.ip;
    EXPECT_EQ(got.error().message, c.error);
  }
}

class ZoneDefaultsEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }
  static constexpr std::string_view kPath = "/api/v1/settings/zone-defaults";
};

TEST_F(ZoneDefaultsEndpoints, ReadBeforeAnySaveIsEmpty) {
  auto got = authed("GET", std::string(kPath));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, R"({"nameservers":[],"admin_email":"","server_ip":""})");
}

TEST_F(ZoneDefaultsEndpoints, SaveNormalisesAndReplacesTheDocument) {
  auto saved =
      authed("PUT", std::string(kPath),
             R"({"nameservers":[" NS1.Example.net. ","ns1.example.net","","ns2.example.net"],)"
             R"("admin_email":"hostmaster@example.net","server_ip":"192.0.2.10"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"defaults":{"nameservers":["ns1.example.net","ns2.example.net"],)"
                        R"("admin_email":"hostmaster@example.net","server_ip":"192.0.2.10"},)"
                        R"("message":"zone defaults saved"})");
  auto stored = zones::LoadZoneDefaults(mount);
  ASSERT_TRUE(stored);
  EXPECT_THAT(stored->Nameservers, ElementsAre("ns1.example.net", "ns2.example.net"));
  EXPECT_EQ(authed("GET", std::string(kPath)).body,
            R"({"nameservers":["ns1.example.net","ns2.example.net"],)"
            R"("admin_email":"hostmaster@example.net","server_ip":"192.0.2.10"})");

  auto emptied = authed("PUT", std::string(kPath), "{}");
  EXPECT_EQ(emptied.status, 200);
  EXPECT_EQ(authed("GET", std::string(kPath)).body,
            R"({"nameservers":[],"admin_email":"","server_ip":""})");
}

TEST_F(ZoneDefaultsEndpoints, RefusalsSaveNothing) {
  ASSERT_EQ(authed("PUT", std::string(kPath), R"({"nameservers":["ns1.example.net"]})").status,
            200);
  std::string before = readText(mount / "zone-defaults.json");
  struct Case {
    std::string body, error, detail;
  };
  const Case cases[] = {
      {R"({"server_ip":"2001:db8::1"})", "invalid zone defaults",
       "server_ip must be a valid IPv4 address"},
      {R"({"admin_email":"hostmaster"})", "invalid zone defaults",
       "Admin mailbox must look like an email address"},
      {R"({"nameservers":["ns 1.example.net"]})", "invalid zone defaults",
       "NS value: label \"ns 1\" contains invalid character ' '"},
      // Zones made with the defaults take these into their SOA.
      {R"({"nameservers":["@"]})", "invalid zone defaults", "Primary name server must be a host name"},
      {R"({"admin_email":"a b@example.net"})", "invalid zone defaults",
       "Admin mailbox must be a plain mailbox (e.g. hostmaster@example.com)"},
      {R"({"nameservers":"ns1.example.net"})", "invalid request", ""},
      {R"({"server_ip":1})", "invalid request", ""},
      {"", "invalid request", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto refused = authed("PUT", std::string(kPath), c.body);
    EXPECT_EQ(refused.status, 400);
    auto body = object(refused);
    EXPECT_EQ(body["error"].as_string(), c.error);
    if (!c.detail.empty()) {
      EXPECT_EQ(body["detail"].as_string(), c.detail);
    }
  }
  EXPECT_EQ(readText(mount / "zone-defaults.json"), before);
}

TEST_F(ZoneDefaultsEndpoints, UndecodableFileIsAServerErrorUntilReplaced) {
  std::ofstream(mount / "zone-defaults.json") << "[1,2";
  auto got = authed("GET", std::string(kPath));
  EXPECT_EQ(got.status, 500);
  EXPECT_EQ(object(got)["error"].as_string(), "failed to load zone defaults");
  EXPECT_EQ(authed("PUT", std::string(kPath), R"({"server_ip":"192.0.2.1"})").status, 200);
  EXPECT_EQ(authed("GET", std::string(kPath)).status, 200);
}

// Runs a command of the iproute2 suite; the suite runs in its own network
// namespace, so only that namespace changes.
void ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto ran = sys::run({.argv = argv, .capture = sys::Capture::Combined});
  ASSERT_TRUE(ran && ran->ok()) << sys::failureText(ran);
}

// The suite's namespace has loopback alone; on any other network the
// route changes below would reach the host's own tables.
bool onlyLoopback() {
  std::ifstream dev("/proc/self/net/dev");
  std::string line;
  std::getline(dev, line);
  std::getline(dev, line);  // two header lines
  while (std::getline(dev, line)) {
    auto name = line.substr(0, line.find(':'));
    if (sys::trimSpace(name) != "lo") return false;
  }
  return true;
}

class DetectServerIP : public ZoneDefaultsEndpoints {
 protected:
  void SetUp() override {
    if (!onlyLoopback())
      GTEST_SKIP() << "needs a namespace with loopback only (tests/run-in-netns)";
    ZoneDefaultsEndpoints::SetUp();
  }
  void TearDown() override {
    if (routed) {
      auto ran = sys::run({.argv = {"ip", "link", "del", "qv0"}, .capture = sys::Capture::None});
      (void)ran;
    }
    if (!IsSkipped()) ZoneDefaultsEndpoints::TearDown();
  }

  // A default route out of a link whose address is `address`.
  void routeVia(const std::string& address, const std::string& gateway) {
    routed = true;
    ip({"link", "add", "qv0", "type", "veth", "peer", "name", "qv1"});
    ip({"addr", "add", address + "/24", "dev", "qv0"});
    ip({"link", "set", "qv0", "up"});
    ip({"link", "set", "qv1", "up"});
    ip({"route", "add", "default", "via", gateway, "dev", "qv0"});
  }

  http::Response detect() { return authed("GET", "/api/v1/settings/zone-defaults/detect-ip"); }
  bool routed = false;
};

TEST_F(DetectServerIP, WithoutARouteReportsWhy) {
  auto body = object(detect());
  EXPECT_EQ(body["ip"].as_string(), "");
  EXPECT_THAT(std::string(body["warning"].as_string()),
              StartsWith("could not detect outbound IPv4: "));
}

TEST_F(DetectServerIP, PrivateAddressIsShownWithAWarning) {
  routeVia("10.0.0.5", "10.0.0.1");
  EXPECT_EQ(detect().body,
            R"({"ip":"10.0.0.5","warning":"detected IP is in a private range — set a public IP )"
            R"(if this server is behind NAT"})");
}

TEST_F(DetectServerIP, PublicAddressIsShownAlone) {
  routeVia("203.0.113.7", "203.0.113.1");
  EXPECT_EQ(detect().body, R"({"ip":"203.0.113.7"})");
}

TEST_F(DetectServerIP, LoopbackRouteIsNotUsable) {
  routed = false;
  ip({"route", "add", "default", "dev", "lo"});
  EXPECT_EQ(detect().body, R"({"ip":"","warning":"no usable public IPv4 detected"})");
  ip({"route", "del", "default", "dev", "lo"});
}

}  // namespace
}  // namespace quorvane::testing
