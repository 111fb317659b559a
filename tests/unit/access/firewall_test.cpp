#include "access/firewall.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/process.hpp"
#include "sys/text.hpp"

// These tests change real iptables and ip6tables rules, so they only run in
// a process started inside a private network namespace, never against the
// host's tables. The launcher test below starts that process.

namespace quorvane::firewall {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

constexpr const char* kInsideNamespace = "QUORVANE_FIREWALL_NETNS";

bool insideLauncher() {
  const char* flag = std::getenv(kInsideNamespace);
  return flag != nullptr && std::string(flag) == "1";
}

ino_t networkNamespaceOf(const char* pid) {
  struct stat st {};
  std::string path = std::string("/proc/") + pid + "/ns/net";
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Run {
  bool ok;
  std::string output;
};

Run runTool(std::vector<std::string> argv) {
  sys::ProcessSpec job;
  job.argv = std::move(argv);
  job.capture = sys::Capture::Combined;
  auto result = sys::run(job);
  if (!result) return {false, result.error().message};
  return {result->ok(), std::string(sys::trimSpace(result->output))};
}

// Rule lines of a chain as "iptables -S" prints them; empty when the chain
// does not exist.
std::vector<std::string> rules(const std::string& tool, const std::string& chain) {
  Run listed = runTool({tool, "-S", chain});
  std::vector<std::string> lines;
  if (!listed.ok) return lines;
  size_t start = 0;
  while (start <= listed.output.size()) {
    size_t end = listed.output.find('\n', start);
    if (end == std::string::npos) end = listed.output.size();
    std::string line = listed.output.substr(start, end - start);
    if (line.starts_with("-A ")) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool chainExists(const std::string& tool) {
  return runTool({tool, "-S", kChain}).ok;
}

void resetTables() {
  for (const std::string tool : {"iptables", "ip6tables"}) {
    runTool({tool, "-F", "INPUT"});
    runTool({tool, "-F", kChain});
    runTool({tool, "-X", kChain});
  }
}

std::string jump(const std::string& port) {
  return "-A INPUT -p tcp -m tcp --dport " + port + " -j QUORVANE-DNS";
}

TEST(FirewallNamespace, RunsTheRuleTestsInAPrivateNetworkNamespace) {
  if (insideLauncher()) GTEST_SKIP() << "already inside the private namespace";
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error) << error.message();
  sys::ProcessSpec job;
  job.argv = {"unshare", "--net", "--", self.string(), "--gtest_filter=FirewallRules.*"};
  job.capture = sys::Capture::Combined;
  job.extraEnv = {{kInsideNamespace, "1"}};
  auto result = sys::run(job);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->ok()) << result->output;
  EXPECT_THAT(result->output, testing::HasSubstr("[  PASSED  ]"));
  EXPECT_THAT(result->output, testing::Not(testing::HasSubstr("[  SKIPPED ]")));
}

class FirewallRules : public testing::Test {
 protected:
  void SetUp() override {
    if (!insideLauncher()) GTEST_SKIP() << "runs only through FirewallNamespace";
    // Refuse to touch anything if the namespace is the host's after all.
    ASSERT_NE(networkNamespaceOf("self"), networkNamespaceOf("1"))
        << "not in a private network namespace";
    resetTables();
  }
};

struct ApplyCase {
  std::string name;
  bool enabled;
  std::vector<std::string> allowed;
  std::vector<std::string> ipv4Chain;
  std::vector<std::string> ipv6Chain;
  bool ipv6ChainExists;
  std::vector<std::string> ipv6Input;
  std::string errorPrefix;  // empty: success
};

TEST_F(FirewallRules, BuildsTheChainAndJumpsForEachSetting) {
  const std::vector<std::string> accept{"-A QUORVANE-DNS -j ACCEPT"};
  const std::vector<std::string> drop{"-A QUORVANE-DNS -j DROP"};
  const std::vector<std::string> bothJumps{jump("8085"), jump("8084")};
  const std::vector<ApplyCase> cases = {
      {"IPv4 sources fail the IPv6 pass at the first entry",
       true,
       {"203.0.113.0/24", "198.51.100.7"},
       {"-A QUORVANE-DNS -s 203.0.113.0/24 -j ACCEPT",
        "-A QUORVANE-DNS -s 198.51.100.7/32 -j ACCEPT", "-A QUORVANE-DNS -j DROP"},
       {},
       true,
       {},
       "ip6tables add ACCEPT 203.0.113.0/24: "},
      {"switch on with an empty list accepts everything",
       true,
       {},
       accept,
       accept,
       true,
       bothJumps,
       ""},
      {"switch off ignores the list",
       false,
       {"203.0.113.0/24"},
       accept,
       accept,
       true,
       bothJumps,
       ""},
      {"a list of one empty entry drops everything", true, {""}, drop, drop, true, bothJumps, ""},
      {"an IPv6 source fails the IPv4 pass and skips IPv6",
       true,
       {"", "2001:db8::/32"},
       {},
       {},
       false,
       {},
       "iptables add ACCEPT 2001:db8::/32: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetTables();
    Manager manager({"8084", "8085"});
    auto applied = manager.EnsureAndApply(c.enabled, c.allowed);
    if (c.errorPrefix.empty()) {
      EXPECT_TRUE(applied) << applied.error().message;
    } else {
      ASSERT_FALSE(applied);
      EXPECT_THAT(applied.error().message, StartsWith(c.errorPrefix));
      // The tool's own complaint follows the prefix.
      EXPECT_GT(applied.error().message.size(), c.errorPrefix.size());
    }
    EXPECT_EQ(rules("iptables", kChain), c.ipv4Chain);
    EXPECT_EQ(chainExists("ip6tables"), c.ipv6ChainExists);
    EXPECT_EQ(rules("ip6tables", kChain), c.ipv6Chain);
    EXPECT_EQ(rules("ip6tables", "INPUT"), c.ipv6Input);
    if (c.errorPrefix.rfind("iptables", 0) == 0) {
      EXPECT_THAT(rules("iptables", "INPUT"), IsEmpty());
    } else {
      EXPECT_EQ(rules("iptables", "INPUT"), bothJumps);
    }
  }
}

TEST_F(FirewallRules, ReapplyingNeverDuplicatesJumpsAndReplacesTheRules) {
  Manager manager({"8084"});
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  EXPECT_THAT(rules("iptables", "INPUT"), ElementsAre(jump("8084")));
  EXPECT_THAT(rules("ip6tables", "INPUT"), ElementsAre(jump("8084")));

  // The IPv6 pass now fails on the IPv4 entry, but the jumps of the earlier
  // apply stay and the IPv6 chain is left as far as it got: empty.
  EXPECT_FALSE(manager.EnsureAndApply(true, {"198.51.100.7"}));
  EXPECT_FALSE(manager.EnsureAndApply(true, {"198.51.100.7"}));
  EXPECT_THAT(rules("iptables", kChain), ElementsAre("-A QUORVANE-DNS -s 198.51.100.7/32 -j ACCEPT",
                                                     "-A QUORVANE-DNS -j DROP"));
  EXPECT_THAT(rules("iptables", "INPUT"), ElementsAre(jump("8084")));
  EXPECT_THAT(rules("ip6tables", kChain), IsEmpty());
  EXPECT_THAT(rules("ip6tables", "INPUT"), ElementsAre(jump("8084")));
}

TEST_F(FirewallRules, LeavesOtherInputRulesAlone) {
  ASSERT_TRUE(
      runTool({"iptables", "-A", "INPUT", "-p", "udp", "--dport", "53", "-j", "ACCEPT"}).ok);
  Manager manager({"8084"});
  ASSERT_TRUE(manager.EnsureAndApply(true, {}));
  manager.Flush();
  EXPECT_THAT(rules("iptables", "INPUT"),
              ElementsAre("-A INPUT -p udp -m udp --dport 53 -j ACCEPT"));
}

TEST_F(FirewallRules, FlushRemovesEveryJumpAndTheChain) {
  Manager manager({"8084", "8085"});
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  // Copies inserted by hand go too.
  for (const std::string tool : {"iptables", "ip6tables"}) {
    for (int copy = 0; copy < 2; ++copy) {
      ASSERT_TRUE(runTool({tool, "-I", "INPUT", "-p", "tcp", "--dport", "8084", "-j", kChain}).ok);
    }
  }
  manager.Flush();
  for (const std::string tool : {"iptables", "ip6tables"}) {
    SCOPED_TRACE(tool);
    EXPECT_THAT(rules(tool, "INPUT"), IsEmpty());
    EXPECT_FALSE(chainExists(tool));
    EXPECT_FALSE(runTool({tool, "-C", "INPUT", "-p", "tcp", "--dport", "8084", "-j", kChain}).ok);
  }
  EXPECT_EQ(manager.Status(), "unavailable: exit status 1");
  manager.Flush();  // nothing left to remove: still quiet
}

TEST_F(FirewallRules, StatusListsTheIPv4ChainWithLineNumbers) {
  Manager manager({"8084"});
  ASSERT_FALSE(manager.EnsureAndApply(true, {"203.0.113.0/24"}));
  std::string status = manager.Status();
  EXPECT_THAT(status, StartsWith("Chain QUORVANE-DNS"));
  EXPECT_THAT(status, testing::ContainsRegex("\n1 +ACCEPT .*203\\.0\\.113\\.0/24"));
  EXPECT_THAT(status, testing::ContainsRegex("\n2 +DROP "));
  EXPECT_NE(status.back(), '\n');
}

TEST_F(FirewallRules, APortWithAHostPartFailsTheJump) {
  Manager manager({"127.0.0.1:8084"});
  auto applied = manager.EnsureAndApply(false, {});
  ASSERT_FALSE(applied);
  EXPECT_THAT(applied.error().message, StartsWith("iptables add INPUT jump port 127.0.0.1:8084: "));
  EXPECT_GT(applied.error().message.size(),
            std::string("iptables add INPUT jump port 127.0.0.1:8084: ").size());
  EXPECT_FALSE(chainExists("ip6tables"));
}

}  // namespace
}  // namespace quorvane::firewall
