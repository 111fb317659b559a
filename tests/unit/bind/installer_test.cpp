/*
 * Runs the installer's separate steps against a scratch directory that stands in for the host's
 * file system. The fixture wipes that directory before each test and builds installers whose paths
 * lie under it and whose name check replies from a scripted list. The tests pass such an installer
 * to runCmd, ensureResolution and restoreResolver, then judge the outcome by the files on disk,
 * the installer's log and the resolver contents that each name check recorded. The last test needs
 * no installer and looks only at generated configuration text.
 */
#include "bind/installer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bind/install_steps.hpp"
#include "support/process_scratch.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallerPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::processScratchDir() /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run would change the outcome. Only etc is created, so there is no
    // resolv.conf until a test writes one.
    fs::remove_all(root);
    fs::create_directories(root / "etc");
  }

  // The name check answers from this list, one answer per call.
  std::unique_ptr<Installer> installer(std::vector<bool> answers, std::string family = "debian") {
    InstallerHost host{.profile = family == "rhel" ? rhelProfile() : debianProfile(),
                       .paths = HostPaths::rootedAt(root)};
    // The lambda owns its copy of the answers and uses it up call by call, hence mutable. It also
    // holds the fixture's this pointer, so an installer must not outlive the test that made it.
    host.dnsWorks = [this, answers](const std::string&) mutable {
      checks.push_back(readAll(root / "etc/resolv.conf"));
      bool answer = answers.empty() ? false : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return answer;
    };
    return std::make_unique<Installer>(std::move(host));
  }

  fs::path root;
  std::vector<std::string> checks;  // the resolver file each name check saw
};

TEST_F(InstallerPieces, RunCmdLogsEveryOutputLineOfBothStreams) {
  auto inst = installer({});
  auto script = root / "talk.sh";
  // The blanks around the first line are trimmed before the log's own two-space indent goes on,
  // and empty lines are not logged. Of the 200000 x characters, 65536 are kept and 134464 dropped,
  // while the line after them still arrives whole.
  std::ofstream(script) << "echo \"  out $DEBIAN_FRONTEND $APT_LISTCHANGES_FRONTEND \"\n"
                           "echo err >&2\necho\n"
                           "head -c 200000 /dev/zero | tr '\\0' x\necho\necho after\nexit 3\n";
  auto ran = runCmd(*inst, {"sh", script.string()}, debianProfile());
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message, "exit status 3");
  auto lines = inst->LogsSince(0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  out noninteractive none");
  EXPECT_EQ(lines[1], "  err");
  EXPECT_EQ(lines[2], "  " + std::string(64 * 1024, 'x'));  // the rest of it is dropped
  EXPECT_EQ(lines[3], "  after");
  // The argument is the number of lines to skip: with four logged, 3 yields the last one and 4
  // yields nothing.
  EXPECT_THAT(inst->LogsSince(3), ElementsAre("  after"));
  EXPECT_TRUE(inst->LogsSince(4).empty());

  ::unsetenv("DEBIAN_FRONTEND");
  // The variable was just removed from the test's own environment, so an inherited value cannot
  // fill the brackets and the rhel profile is shown to add none.
  auto rhel = installer({});
  ASSERT_TRUE(runCmd(*rhel, {"sh", "-c", "echo \"[$DEBIAN_FRONTEND]\""}, rhelProfile()));
  EXPECT_THAT(rhel->LogsSince(0), ElementsAre("  []"));
}

TEST_F(InstallerPieces, WriteFileReplacesThroughATemporaryFile) {
  auto target = root / "named.conf";
  std::ofstream(target) << "old";
  ASSERT_TRUE(writeFile(target, "new\n"));
  EXPECT_EQ(readAll(target), "new\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  EXPECT_FALSE(fs::exists(root / "named.conf.quorv.tmp"));
  // Missing parent directories are not created; the write fails instead.
  EXPECT_FALSE(writeFile(root / "missing/dir/file", "x"));
}

TEST_F(InstallerPieces, ResolverSwitchAndRestore) {
  const std::string temporary =
      "# Temporary — added by Quorvane DNS Manager installer\n"
      "# Original is restored automatically after setup completes.\n"
      "nameserver 1.1.1.1\nnameserver 8.8.8.8\n";
  auto resolv = root / "etc/resolv.conf";
  // Each answer stands for one name check: the first sees the resolver as found, the second the
  // temporary one. A single true therefore means no switch takes place, and {false, false} means
  // that even the temporary servers do not help.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<bool> answers;
    bool ok;
    std::string restoredLine;
  };
  const Case cases[] = {
      {"working", [&] { std::ofstream(resolv) << "nameserver 127.0.0.1\n"; }, {true}, true, ""},
      {"regular file",
       [&] { std::ofstream(resolv) << "nameserver 127.0.0.1\n"; },
       {false, true},
       true,
       "  Restored original " + resolv.string() + "."},
      {"symbolic link",
       [&] {
         std::ofstream(root / "stub.conf") << "nameserver 127.0.0.53\n";
         fs::create_symlink(root / "stub.conf", resolv);
       },
       {false, false},
       false,
       "  Restored original " + resolv.string() + " symlink (" + (root / "stub.conf").string() +
           ")."},
      {"no file", [] {}, {false, false}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This removes a link itself, not its target. It has to go first because create_symlink throws
    // when the path already exists.
    fs::remove(resolv);
    fs::remove(root / "stub.conf");
    c.arrange();
    std::string before = readAll(resolv);
    bool wasLink = fs::is_symlink(resolv);
    checks.clear();
    auto inst = installer(c.answers);
    EXPECT_EQ(ensureResolution(*inst).has_value(), c.ok);
    if (c.answers.size() == 2) {
      EXPECT_EQ(checks.back(), temporary);
    }
    // Restoring is also tried after a failed ensureResolution, and must bring back the old state
    // just the same.
    restoreResolver(*inst);
    if (c.name == "no file") {
      // symlink_status does not follow links, so even a dangling link left behind would count as
      // existing and fail here.
      EXPECT_FALSE(fs::exists(fs::symlink_status(resolv)));
    } else {
      EXPECT_EQ(readAll(resolv), before);
      EXPECT_EQ(fs::is_symlink(resolv), wasLink);
    }
    auto lines = inst->LogsSince(0);
    if (!c.restoredLine.empty()) {
      EXPECT_THAT(lines, Contains(c.restoredLine));
    }
    restoreResolver(*inst);  // a second restore has nothing left to do
    EXPECT_EQ(inst->LogsSince(0).size(), lines.size());
  }
}

TEST(InstallerTexts, FilesNameTheirPaths) {
  EXPECT_THAT(localText("/data/zones"), HasSubstr("include \"/data/zones/zones.conf\";\n"));
  EXPECT_THAT(defaultZonesText("/etc/bind"), HasSubstr("    file \"/etc/bind/db.255\";\n};\n"));
  EXPECT_THAT(loggingText("/var/log/named"),
              HasSubstr("file \"/var/log/named/query.log\" versions 3 size 5m;"));
  EXPECT_THAT(installerOptionsText("/var/cache/bind"),
              HasSubstr("options {\n    directory \"/var/cache/bind\";\n"));
}

}  // namespace
}  // namespace quorvane::bind
