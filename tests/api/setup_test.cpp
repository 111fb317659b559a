#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/server/setup_handlers.hpp"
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
