#include "bind/service_manager.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

// systemctl cannot run on this machine: a shim records its arguments in
// calls.log and answers each verb from <verb>.out, <verb>.err and <verb>.rc.
constexpr const char* kSystemctlShim = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls.log"
[ -f "$dir/$1.out" ] && cat "$dir/$1.out"
[ -f "$dir/$1.err" ] && cat "$dir/$1.err" >&2
exit "$(cat "$dir/$1.rc" 2>/dev/null || echo 0)"
)sh";

// rndc beside it logs "rndc ARGS" to the same calls.log and exits with rndc.rc.
constexpr const char* kRndcShim = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo "rndc $*" >> "$dir/calls.log"
exit "$(cat "$dir/rndc.rc" 2>/dev/null || echo 0)"
)sh";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        scratchDir() /
        ("manager-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    bin_ = root_ / "bin";
    conf_ = root_ / "bind";
    writeText(bin_ / "systemctl", kSystemctlShim);
    fs::permissions(bin_ / "systemctl", fs::perms::owner_all);
    writeText(bin_ / "rndc", kRndcShim);
    fs::permissions(bin_ / "rndc", fs::perms::owner_all);
    writeText(conf_ / "named.conf", "options { directory \"" + root_.string() + "\"; };\n");
    oldPath_ = std::getenv("PATH");
    setPath(bin_.string() + ":/usr/bin:/bin");
  }
  void TearDown() override { setPath(oldPath_); }

  static void setPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  // What systemctl answers for a verb.
  void answer(const std::string& verb, const std::string& out, int rc,
              const std::string& err = "") {
    writeText(bin_ / (verb + ".out"), out);
    writeText(bin_ / (verb + ".err"), err);
    writeText(bin_ / (verb + ".rc"), std::to_string(rc));
  }

  std::string calls() const { return readText(bin_ / "calls.log"); }

  Manager manager(const std::string& service = "named") const {
    return Manager(conf_.string(), "/data/zones/zones.conf", service, debianProfile());
  }

  fs::path root_, bin_, conf_;
  std::string oldPath_;
};

TEST_F(ServiceManagerTest, EmptyArgumentsGetTheDefaults) {
  Info profile = rhelProfile();
  Manager m("", "/data/zones/zones.conf", "", profile);
  EXPECT_EQ(m.confPath(), "/etc/named");
  EXPECT_EQ(m.serviceName(), "named");
  EXPECT_EQ(m.zonesConfPath(), "/data/zones/zones.conf");
}

TEST_F(ServiceManagerTest, StatusFromIsActive) {
  struct Case {
    std::string out;
    int rc;
    std::string err, status, message;
  };
  const Case cases[] = {
      {"active\n", 0, "", "running", ""},
      {"  active  \n", 0, "", "running", ""},
      {"activating\n", 3, "", "stopped", "activating"},
      {"inactive\n", 3, "", "stopped", "inactive"},
      {"failed", 3, "", "stopped", "failed"},
      {"active\n", 1, "", "stopped", "active"},
      {"", 1, "Failed to connect to bus\n", "stopped", ""},
      {"reloading\n", 0, "", "stopped", "reloading"},
  };
  for (const auto& c : cases) {
    answer("is-active", c.out, c.rc, c.err);
    ServiceStatus s = manager("bind9").Status();
    EXPECT_EQ(s.name, "bind9");
    EXPECT_EQ(s.status, c.status) << c.out;
    EXPECT_EQ(s.message, c.message) << c.out;
  }
  EXPECT_TRUE(calls().starts_with("is-active bind9\n")) << calls();
}

TEST_F(ServiceManagerTest, MissingSystemctlMeansStoppedAndStartErrors) {
  fs::remove(bin_ / "systemctl");
  fs::create_symlink("/usr/bin/named-checkconf", bin_ / "named-checkconf");
  setPath(bin_.string());
  ServiceStatus s = manager().Status();
  EXPECT_EQ(s.status, "stopped");
  EXPECT_EQ(s.message, "");
  const std::string startError = "exec: \"systemctl\": executable file not found in $PATH";
  auto reload = manager().Reload();
  ASSERT_FALSE(reload);
  EXPECT_EQ(reload.error().message, startError);
  auto restart = manager().Restart();
  ASSERT_FALSE(restart);
  EXPECT_EQ(restart.error().message, startError);
}

TEST_F(ServiceManagerTest, ReloadChecksTheConfigurationThenReloads) {
  ASSERT_TRUE(manager("bind9").Reload());
  EXPECT_EQ(calls(), "reload bind9\n");
}

TEST_F(ServiceManagerTest, BrokenConfigurationBlocksTheReload) {
  writeText(conf_ / "named.conf", "options {\n  directory \"/tmp\";\n  bogus yes;\n};\n");
  auto reload = manager().Reload();
  ASSERT_FALSE(reload);
  EXPECT_EQ(reload.error().message, (conf_ / "named.conf").string() + ":3: unknown option 'bogus'");
  EXPECT_FALSE(fs::exists(bin_ / "calls.log")) << calls();
}

TEST_F(ServiceManagerTest, FailingSystemctlReportsTheExitStatus) {
  answer("reload", "", 1, "Job failed\n");
  answer("restart", "", 5);
  auto reload = manager().Reload();
  ASSERT_FALSE(reload);
  EXPECT_EQ(reload.error().message, "exit status 1");
  auto restart = manager().Restart();
  ASSERT_FALSE(restart);
  EXPECT_EQ(restart.error().message, "exit status 5");
}

TEST_F(ServiceManagerTest, NarrowReloadsUseRndcAndFallBackToTheServiceReload) {
  struct Case {
    const char* what;
    int rndcStatus;
    bool zoneList;
    std::string calls;
  } const cases[] = {
      {"zone file", 0, false, "rndc reload example.org\n"},
      {"zone file, no control channel", 1, false, "rndc reload example.org\nreload named\n"},
      {"zone list", 0, true, "rndc reconfig\n"},
      {"zone list, no control channel", 1, true, "rndc reconfig\nreload named\n"},
  };
  for (const auto& c : cases) {
    fs::remove(bin_ / "calls.log");
    writeText(bin_ / "rndc.rc", std::to_string(c.rndcStatus));
    if (c.zoneList) {
      EXPECT_TRUE(manager().Reconfigure()) << c.what;
    } else {
      auto done = manager().ReloadZone("example.org");
      ASSERT_TRUE(done) << c.what;
      EXPECT_EQ(*done,
                c.rndcStatus == 0 ? Manager::Reloaded::ZoneAlone : Manager::Reloaded::WholeServer)
          << c.what;
    }
    EXPECT_EQ(calls(), c.calls) << c.what;
  }
}

TEST_F(ServiceManagerTest, BrokenConfigurationBlocksTheReconfig) {
  writeText(conf_ / "named.conf", "options {\n  bogus yes;\n};\n");
  auto done = manager().Reconfigure();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, (conf_ / "named.conf").string() + ":2: unknown option 'bogus'");
  EXPECT_FALSE(fs::exists(bin_ / "calls.log")) << calls();
}

TEST_F(ServiceManagerTest, ReconfigAfterTheCallersOwnCheckSkipsTheSecond) {
  // The caller's check passed the new list; the file here would fail one.
  writeText(conf_ / "named.conf", "options {\n  bogus yes;\n};\n");
  ASSERT_TRUE(manager().Reconfigure(Manager::ConfCheck::AlreadyPassed));
  EXPECT_EQ(calls(), "rndc reconfig\n");
}

TEST_F(ServiceManagerTest, WithoutRndcTheServiceReloadStillWaitsForTheWholeCheck) {
  // The caller's own check covered only what it added; the fallback reload
  // has no named refusing a broken file, so the whole file is checked first.
  writeText(bin_ / "rndc.rc", "1");
  writeText(conf_ / "named.conf", "options {\n  bogus yes;\n};\n");
  auto done = manager().Reconfigure(Manager::ConfCheck::AlreadyPassed);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, (conf_ / "named.conf").string() + ":2: unknown option 'bogus'");
  EXPECT_EQ(calls(), "rndc reconfig\n");

  writeText(conf_ / "named.conf", "options { directory \"" + root_.string() + "\"; };\n");
  ASSERT_TRUE(manager().Reconfigure(Manager::ConfCheck::AlreadyPassed));
  EXPECT_EQ(calls(), "rndc reconfig\nrndc reconfig\nreload named\n");
}

TEST_F(ServiceManagerTest, RestartDoesNotCheckTheConfiguration) {
  writeText(conf_ / "named.conf", "this is not a config\n");
  ASSERT_TRUE(manager().Restart());
  EXPECT_EQ(calls(), "restart named\n");
}

TEST(CheckedConfFile, RhelDefaultDirectoryUsesTheMainFileOutsideIt) {
  struct Case {
    Info profile;
    std::string dir, expected;
  };
  const Case cases[] = {
      {rhelProfile(), "/etc/named", "/etc/named.conf"},
      {rhelProfile(), "/srv/bind", "/srv/bind/named.conf"},
      {rhelProfile(), "/etc/named/", "/etc/named/named.conf"},
      {debianProfile(), "/etc/bind", "/etc/bind/named.conf"},
      {debianProfile(), "/etc/named", "/etc/named/named.conf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkedConfFile(c.profile, c.dir), c.expected) << c.profile.Family << " " << c.dir;
  }
}

TEST_F(ServiceManagerTest, CheckConfRunsTheRealCheckerOnTheChosenFile) {
  // A rhel layout under the test root: the main file beside the directory.
  Info profile = rhelProfile();
  profile.BindConfPath = (root_ / "etc/named").string();
  profile.BindMainConf = (root_ / "etc/named.conf").string();
  fs::create_directories(profile.BindConfPath);
  writeText(profile.BindConfPath + "/named.conf", "broken {\n");
  writeText(profile.BindMainConf, "options { directory \"/tmp\"; };\n");
  EXPECT_TRUE(CheckConf(profile, profile.BindConfPath));

  auto other = CheckConf(profile, conf_.string() + "-missing");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message,
            "open: " + conf_.string() + "-missing/named.conf: file not found");
}

TEST(NamedConfMain, DefaultZonesLineFollowsTheProfile) {
  EXPECT_EQ(NamedConfMain("/etc/bind", ""),
            "// Quorvane DNS Manager - Main BIND Configuration\n"
            "// Managed by Quorvane DNS Manager - do not edit directly\n"
            "\n"
            "include \"/etc/bind/named.conf.options\";\n"
            "include \"/etc/bind/named.conf.logging\";\n"
            "include \"/etc/bind/named.conf.default-zones\";\n"
            "include \"/etc/bind/named.conf.local\";\n");
  EXPECT_EQ(NamedConfMain("/etc/named", "/etc/named.rfc1912.zones"),
            "// Quorvane DNS Manager - Main BIND Configuration\n"
            "// Managed by Quorvane DNS Manager - do not edit directly\n"
            "\n"
            "include \"/etc/named/named.conf.options\";\n"
            "include \"/etc/named/named.conf.logging\";\n"
            "include \"/etc/named.rfc1912.zones\";\n"
            "include \"/etc/named/named.conf.local\";\n");
}

TEST_F(ServiceManagerTest, GeneratedMainFilePassesTheRealChecker) {
  writeText(conf_ / "named.conf", NamedConfMain(conf_.string(), ""));
  writeText(conf_ / "named.conf.options", "options { directory \"" + root_.string() + "\"; };\n");
  writeText(conf_ / "named.conf.logging", "logging { category default { default_syslog; }; };\n");
  writeText(conf_ / "named.conf.default-zones", "");
  writeText(conf_ / "named.conf.local", "");
  auto checked = CheckConf(debianProfile(), conf_.string());
  EXPECT_TRUE(checked) << checked.error().message;

  fs::remove(conf_ / "named.conf.local");
  auto missing = CheckConf(debianProfile(), conf_.string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            (conf_ / "named.conf").string() + ":7: parsing failed: file not found");
}

}  // namespace
}  // namespace quorvane::bind
