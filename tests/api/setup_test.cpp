#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <future>

#include "api/server/setup_handlers.hpp"
#include "api/server/setup_identity.hpp"
#include "zones/zone_defaults.hpp"
#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

// Only answers that start no installer run here: a run would change this
// host's BIND; full runs are tested on the sandbox host.
class SetupEndpoints : public AuthedApiFixture {};

TEST_F(SetupEndpoints, StatusReportsTheHostAndTheSetupFlag) {
  systemctlExits(3, "inactive");
  startAuthed();
  auto status = call("GET", "/setup/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body,
            R"({"bind_installed":true,"bind_running":false,"config_valid":true,)"
            R"("mount_point_set":true,"setup_done":false,"installing":false,"failed":false,)"
            R"("mount_point":")" +
                mount.string() + R"("})");
  EXPECT_THAT(systemctlLog(), ElementsAre("is-active named", "is-active bind9"));
}

TEST_F(SetupEndpoints, CompletedSetupAsksForCredentialsAndPathsAreChecked) {
  startAuthed("SETUP_COMPLETE=true\n");
  auto status = object(call("GET", "/setup/status"));
  EXPECT_TRUE(status["setup_done"].as_bool());

  auto anonymous = call("POST", "/setup/run", "{}");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.body, R"({"code":"AUTH_REQUIRED","error":"authentication required"})");

  for (std::string path : {"relative/zones", "/data/zo\\\"nes", "/data/zo\\nnes"}) {
    SCOPED_TRACE(path);
    auto refused = authed("POST", "/setup/run", R"({"mount_point":")" + path + R"("})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(object(refused)["error"].as_string(), "invalid mount point");
  }
  EXPECT_EQ(config->Get("MOUNT_POINT"), mount.string());
}

TEST_F(SetupEndpoints, AMountPointThatCannotBeSavedStartsNoRun) {
  startAuthed();
  std::filesystem::rename(paths.configFile(), root / "config.aside");
  std::filesystem::create_directory(paths.configFile());  // the replacing rename fails
  auto next = root / "next-zones";
  auto refused = call("POST", "/setup/run", R"({"mount_point":")" + next.string() + R"("})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(object(refused)["error"].as_string(), "failed to save mount point");
  EXPECT_EQ(config->Get("MOUNT_POINT"), mount.string());
  EXPECT_FALSE(object(call("GET", "/setup/status"))["installing"].as_bool());
  std::filesystem::remove(paths.configFile());
  std::filesystem::rename(root / "config.aside", paths.configFile());
}

// This server's name and address are checked before the run starts and
// nothing of the run happens when they are wrong.
TEST_F(SetupEndpoints, AServerNameOrAddressThatIsNoneStartsNoRun) {
  startAuthed();
  auto next = root / "identity-zones";
  const std::string cases[] = {
      R"("server_name":"ns1 example.com")",
      R"("server_ip":"203.0.113")",
      R"("server_name":"ns1.example.com","server_ip":"2001:db8::1")",
  };
  for (const auto& identity : cases) {
    SCOPED_TRACE(identity);
    auto refused =
        call("POST", "/setup/run", R"({"mount_point":")" + next.string() + R"(",)" + identity + "}");
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(object(refused)["error"].as_string(), "invalid server name or address");
  }
  EXPECT_EQ(config->Get("MOUNT_POINT"), mount.string());
  EXPECT_FALSE(std::filesystem::exists(next));
}

// They become the zone defaults: the name first among the name servers,
// the address as the server's; the rest stays.
TEST_F(SetupEndpoints, TheServersIdentityBecomesTheZoneDefaults) {
  ASSERT_TRUE(zones::SaveZoneDefaults(
      mount, {.Nameservers = {"ns2.example.net"}, .AdminEmail = "dns@example.net"}));
  auto identity =
      api::serverIdentityOf(R"({"server_name":" NS1.Example.NET. ","server_ip":"203.0.113.10"})");
  ASSERT_TRUE(identity) << identity.error().message;
  ASSERT_TRUE(api::saveServerIdentity(mount, *identity));
  auto defaults = zones::LoadZoneDefaults(mount);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->Nameservers, (std::vector<std::string>{"ns1.example.net", "ns2.example.net"}));
  EXPECT_EQ(defaults->ServerIP, "203.0.113.10");
  EXPECT_EQ(defaults->AdminEmail, "dns@example.net");
  // Nothing given, nothing changed.
  auto none = api::serverIdentityOf(R"({"mount_point":"/data/zones"})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->given());
}

TEST_F(SetupEndpoints, TheRunsCertificateIsMadeAndNamedInOneWrite) {
  startAuthed();
  auto make = api::setupCertificateMaker(*config, paths);
  ASSERT_TRUE(make("dns.example.test"));
  EXPECT_EQ(config->Get("SSL_ENABLED"), "true");
  EXPECT_EQ(config->Get("SSL_LISTEN_ADDR"), ":8085");
  EXPECT_EQ(config->Get("CERT_PATH"), paths.certFile().string());
  EXPECT_EQ(config->Get("KEY_PATH"), paths.keyFile().string());
  EXPECT_TRUE(std::filesystem::exists(paths.certFile()));
  EXPECT_NE(readText(paths.configFile()).find("SSL_ENABLED=true\n"), std::string::npos);
}

TEST_F(SetupEndpoints, ACertificateThatCannotBeMadeOrNamedIsNoSilentSuccess) {
  startAuthed();
  auto make = api::setupCertificateMaker(*config, paths);
  std::filesystem::create_directories(paths.certDir().parent_path());
  std::ofstream(paths.certDir()) << "a file where the directory belongs";
  auto unmade = make("dns.example.test");
  ASSERT_FALSE(unmade);
  EXPECT_THAT(unmade.error().message, ::testing::StartsWith("create cert dir: "));
  EXPECT_EQ(config->Get("SSL_ENABLED"), "");
  std::filesystem::remove(paths.certDir());

  std::filesystem::rename(paths.configFile(), root / "config.aside");
  std::filesystem::create_directory(paths.configFile());
  auto unnamed = make("dns.example.test");
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(config->Get("SSL_ENABLED"), "") << "settings the file does not hold are not in force";
  EXPECT_EQ(config->Get("CERT_PATH"), "");
  std::filesystem::remove(paths.configFile());
  std::filesystem::rename(root / "config.aside", paths.configFile());
}

TEST_F(SetupEndpoints, AFailedWriteOfTheAccountAndItsMarkerFailsTheSetUp) {
  startAuthed();
  // config.env cannot be replaced: a directory with content stands in its place.
  std::filesystem::remove(paths.configFile());
  std::filesystem::create_directories(paths.configFile() / "in-the-way");
  auto refused =
      call("POST", "/setup/admin", R"({"username":"admin","password":"correct horse battery"})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, R"({"error":"failed to save credentials"})");
  EXPECT_TRUE(std::filesystem::is_directory(paths.configFile()));
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// Never hangs up: a stream written to it ends only by itself.
class StayingClient : public http::StreamWriter {
 public:
  bool write(std::string_view chunk) override {
    text += chunk;
    return true;
  }
  bool clientGone() const override { return false; }
  std::string text;
};

class SetupLogStreams : public AuthedApiFixture {
 protected:
  http::Response logsFrom(const std::string& address, bool withKey = false) {
    http::Request request = http::Request::make("GET", "/setup/logs");
    request.clientAddress = address;
    if (withKey) request.headers.add("X-API-Key", std::string(kTestAPIKey));
    return app->router().route(request);
  }
};

// With no run going there is nothing to follow: the stream sends what log
// there is and ends, instead of holding a stream slot until the client goes.
TEST_F(SetupLogStreams, WithNoRunTheStreamEndsByItself) {
  startAuthed();
  auto response = logsFrom("192.0.2.10");
  ASSERT_EQ(response.status, 200);
  ASSERT_TRUE(response.stream);
  StayingClient client;
  auto ended = std::async(std::launch::async, [&] { response.stream(client); });
  // A generous hang guard, not a measure of speed.
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(client.text, "");
}

TEST_F(SetupLogStreams, CompletedSetupAsksForCredentials) {
  startAuthed("SETUP_COMPLETE=true\n");
  auto anonymous = logsFrom("192.0.2.10");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_FALSE(anonymous.stream);
  EXPECT_EQ(anonymous.body, R"({"code":"AUTH_REQUIRED","error":"authentication required"})");
  auto authenticated = logsFrom("192.0.2.10", true);
  EXPECT_EQ(authenticated.status, 200);
  EXPECT_TRUE(authenticated.stream);
}

// A stream holds its slot until it is gone; one address gets two at once.
TEST_F(SetupLogStreams, EachAddressHoldsOnlyTwoStreams) {
  startAuthed();
  std::vector<http::Response> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(logsFrom("192.0.2.10"));
    ASSERT_EQ(open.back().status, 200);
  }
  auto third = logsFrom("192.0.2.10");
  EXPECT_EQ(third.status, 429);
  EXPECT_FALSE(third.stream);
  EXPECT_EQ(third.headerValue("Retry-After"), "5");
  EXPECT_EQ(third.body,
            R"({"code":"TOO_MANY_STREAMS","error":"too many set-up log streams open"})");
  EXPECT_EQ(logsFrom("192.0.2.11").status, 200);
  open.pop_back();
  EXPECT_EQ(logsFrom("192.0.2.10").status, 200);
}

}  // namespace
}  // namespace quorvane::testing
