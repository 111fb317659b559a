#include "access/firewall.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/process.hpp"
#include "sys/text.hpp"
#include "sys/unique_fd.hpp"

// These tests change real iptables and ip6tables rules, so they only run in
// a process started inside a private network namespace, never against the
// host's tables. The launcher test below starts that process.

namespace quorvane::firewall {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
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
};

const std::vector<std::string> kAcceptAll{"-A QUORVANE-DNS -j ACCEPT"};
const std::string kLoopback4 = "-A QUORVANE-DNS -s 127.0.0.0/8 -j ACCEPT";
const std::string kLoopback6 = "-A QUORVANE-DNS -s ::1/128 -j ACCEPT";
const std::string kDrop = "-A QUORVANE-DNS -j DROP";

TEST_F(FirewallRules, SplitsTheListByFamilyAndClosesAFamilyWithoutEntries) {
  const std::vector<ApplyCase> cases = {
      {"both families, an IPv4-mapped entry counting as IPv4",
       true,
       {"203.0.113.0/24", "2001:db8::/32", "198.51.100.7", "::ffff:192.0.2.1"},
       {kLoopback4, "-A QUORVANE-DNS -s 203.0.113.0/24 -j ACCEPT",
        "-A QUORVANE-DNS -s 198.51.100.7/32 -j ACCEPT", "-A QUORVANE-DNS -s 192.0.2.1/32 -j ACCEPT",
        kDrop},
       {kLoopback6, "-A QUORVANE-DNS -s 2001:db8::/32 -j ACCEPT", kDrop}},
      {"an IPv4-only list closes IPv6 to all but loopback",
       true,
       {"203.0.113.0/24"},
       {kLoopback4, "-A QUORVANE-DNS -s 203.0.113.0/24 -j ACCEPT", kDrop},
       {kLoopback6, kDrop}},
      {"an IPv6-only list closes IPv4 to all but loopback",
       true,
       {"", "2001:db8::1"},
       {kLoopback4, kDrop},
       {kLoopback6, "-A QUORVANE-DNS -s 2001:db8::1/128 -j ACCEPT", kDrop}},
      {"switch off ignores the list", false, {"203.0.113.0/24"}, kAcceptAll, kAcceptAll},
  };
  const std::vector<std::string> bothJumps{jump("8085"), jump("8084")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetTables();
    Manager manager({8084, 8085});
    auto applied = manager.EnsureAndApply(c.enabled, c.allowed);
    EXPECT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(manager.NotInForce(), std::nullopt);
    EXPECT_EQ(rules("iptables", kChain), c.ipv4Chain);
    EXPECT_EQ(rules("ip6tables", kChain), c.ipv6Chain);
    // What the status tells in words is what the chains hold.
    auto inForce = manager.InForce();
    ASSERT_TRUE(inForce.ipv4 && inForce.ipv6);
    EXPECT_EQ(inForce.ipv4->restricted, c.ipv4Chain.back() == kDrop);
    EXPECT_EQ(inForce.ipv6->restricted, c.ipv6Chain.back() == kDrop);
    EXPECT_EQ(inForce.ipv4->sources.size() + 1, inForce.ipv4->restricted ? c.ipv4Chain.size() : 1u);
    EXPECT_EQ(inForce.ipv6->sources.size() + 1, inForce.ipv6->restricted ? c.ipv6Chain.size() : 1u);
    for (const std::string tool : {"iptables", "ip6tables"})
      EXPECT_EQ(rules(tool, "INPUT"), bothJumps) << tool;
  }
}

TEST_F(FirewallRules, SwitchedOnWithoutAnAddressAdmitsEveryoneAndSaysItIsNotInForce) {
  const std::vector<std::vector<std::string>> lists = {{}, {""}, {"", ""}};
  for (const auto& allowed : lists) {
    SCOPED_TRACE(allowed.size());
    resetTables();
    Manager manager({8084});
    auto applied = manager.EnsureAndApply(true, allowed);
    ASSERT_FALSE(applied);
    EXPECT_THAT(applied.error().message, HasSubstr("holds no address"));
    EXPECT_EQ(manager.NotInForce(), applied.error().message);
    EXPECT_EQ(rules("iptables", kChain), kAcceptAll);
    EXPECT_EQ(rules("ip6tables", kChain), kAcceptAll);
    EXPECT_THAT(rules("iptables", "INPUT"), ElementsAre(jump("8084")));
    auto inForce = manager.InForce();
    ASSERT_TRUE(inForce.ipv4 && inForce.ipv6);
    EXPECT_FALSE(inForce.ipv4->restricted);
    EXPECT_FALSE(inForce.ipv6->restricted);
  }
}

TEST_F(FirewallRules, AFailedApplyKeepsThePreviousRulesAndSaysSo) {
  Manager manager({8084});
  ASSERT_TRUE(manager.EnsureAndApply(true, {"198.51.100.7", "2001:db8::1"}));
  const auto ipv4 = rules("iptables", kChain);
  const auto ipv6 = rules("ip6tables", kChain);
  for (const std::string bad : {"198.51.100.0/33", "not-an-address", "-j ACCEPT", "1.2.3.4\n-F"}) {
    SCOPED_TRACE(bad);
    auto applied = manager.EnsureAndApply(true, {"203.0.113.9", bad});
    ASSERT_FALSE(applied);
    EXPECT_THAT(applied.error().message, StartsWith("invalid IP/CIDR "));
    EXPECT_EQ(manager.NotInForce(), applied.error().message);
    EXPECT_EQ(rules("iptables", kChain), ipv4);
    EXPECT_EQ(rules("ip6tables", kChain), ipv6);
  }
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  EXPECT_EQ(manager.NotInForce(), std::nullopt);
}

TEST_F(FirewallRules, ReapplyingNeverDuplicatesJumpsAndReplacesTheRules) {
  Manager manager({8084});
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  ASSERT_TRUE(manager.EnsureAndApply(false, {}));
  EXPECT_THAT(rules("iptables", "INPUT"), ElementsAre(jump("8084")));
  EXPECT_THAT(rules("ip6tables", "INPUT"), ElementsAre(jump("8084")));
  ASSERT_TRUE(manager.EnsureAndApply(true, {"198.51.100.7"}));
  ASSERT_TRUE(manager.EnsureAndApply(true, {"198.51.100.7"}));
  EXPECT_THAT(rules("iptables", kChain),
              ElementsAre(kLoopback4, "-A QUORVANE-DNS -s 198.51.100.7/32 -j ACCEPT", kDrop));
  EXPECT_THAT(rules("ip6tables", kChain), ElementsAre(kLoopback6, kDrop));
  EXPECT_THAT(rules("iptables", "INPUT"), ElementsAre(jump("8084")));
  EXPECT_THAT(rules("ip6tables", "INPUT"), ElementsAre(jump("8084")));
}

TEST_F(FirewallRules, LeavesOtherInputRulesAlone) {
  ASSERT_TRUE(
      runTool({"iptables", "-A", "INPUT", "-p", "udp", "--dport", "53", "-j", "ACCEPT"}).ok);
  Manager manager({8084});
  ASSERT_TRUE(manager.EnsureAndApply(true, {"198.51.100.7"}));
  manager.Flush();
  EXPECT_THAT(rules("iptables", "INPUT"),
              ElementsAre("-A INPUT -p udp -m udp --dport 53 -j ACCEPT"));
}

TEST_F(FirewallRules, FlushRemovesEveryJumpAndTheChain) {
  Manager manager({8084, 8085});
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
  Manager manager({8084});
  ASSERT_TRUE(manager.EnsureAndApply(true, {"203.0.113.0/24"}));
  std::string status = manager.Status();
  EXPECT_THAT(status, StartsWith("Chain QUORVANE-DNS"));
  EXPECT_THAT(status, testing::ContainsRegex("\n1 +ACCEPT .*127\\.0\\.0\\.0/8"));
  EXPECT_THAT(status, testing::ContainsRegex("\n2 +ACCEPT .*203\\.0\\.113\\.0/24"));
  EXPECT_THAT(status, testing::ContainsRegex("\n3 +DROP "));
  EXPECT_NE(status.back(), '\n');
}

// Whether a TCP connection from one local address to another is accepted.
// Neither address is loopback's own, so the packets are filtered as any
// other source's would be; a dropped SYN never gets an answer.
bool connects(const std::string& from, const std::string& to, unsigned short port) {
  bool v6 = from.find(':') != std::string::npos;
  sys::UniqueFd fd(
      ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_storage local{}, remote{};
  socklen_t length = 0;
  auto fill = [&](sockaddr_storage& storage, const std::string& address, unsigned short p) {
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(p);
      ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
      length = sizeof(sockaddr_in6);
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(p);
      ::inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
      length = sizeof(sockaddr_in);
    }
  };
  fill(local, from, 0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), length) != 0) return false;
  fill(remote, to, port);
  ::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), length);
  pollfd entry{fd.get(), POLLOUT, 0};
  if (::poll(&entry, 1, 500) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
  return error == 0;
}

TEST_F(FirewallRules, IPv4AndIPv6ClientsPassOnlyWhenTheirFamilysListAllowsThem) {
  for (auto argv : std::vector<std::vector<std::string>>{
           {"ip", "link", "set", "lo", "up"},
           {"ip", "addr", "add", "192.0.2.10/32", "dev", "lo"},
           {"ip", "addr", "add", "192.0.2.20/32", "dev", "lo"},
           {"ip", "addr", "add", "2001:db8::10/128", "dev", "lo", "nodad"},
           {"ip", "addr", "add", "2001:db8::20/128", "dev", "lo", "nodad"}}) {
    auto step = runTool(argv);
    ASSERT_TRUE(step.ok) << argv[1] << " " << argv[2] << ": " << step.output;
  }
  sys::UniqueFd listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int off = 0;
  ::setsockopt(listener.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(8084);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(listener.get(), 64), 0);

  struct Client {
    std::string from, to;
  };
  const Client v4{"192.0.2.10", "192.0.2.20"}, v4other{"192.0.2.20", "192.0.2.10"};
  const Client v6{"2001:db8::10", "2001:db8::20"}, v6other{"2001:db8::20", "2001:db8::10"};
  const Client loop4{"127.0.0.1", "127.0.0.1"}, loop6{"::1", "::1"};
  struct Case {
    std::string name;
    std::vector<std::string> allowed;
    std::vector<Client> pass, dropped;
  } cases[] = {
      {"IPv4 list", {"192.0.2.10"}, {v4, loop4, loop6}, {v4other, v6, v6other}},
      {"IPv6 list", {"2001:db8::10/128"}, {v6, loop4, loop6}, {v6other, v4, v4other}},
      {"both", {"192.0.2.10", "2001:db8::20"}, {v4, v6other}, {v4other, v6}},
      {"mapped entry", {"::ffff:192.0.2.20"}, {v4other}, {v4, v6}},
  };
  Manager manager({8084});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manager.EnsureAndApply(true, c.allowed));
    for (const auto& client : c.pass)
      EXPECT_TRUE(connects(client.from, client.to, 8084)) << client.from;
    for (const auto& client : c.dropped)
      EXPECT_FALSE(connects(client.from, client.to, 8084)) << client.from;
  }
  ASSERT_TRUE(manager.EnsureAndApply(false, {"192.0.2.10"}));
  for (const auto& client : {v4, v4other, v6, v6other})
    EXPECT_TRUE(connects(client.from, client.to, 8084)) << "switched off: " << client.from;
}

}  // namespace
}  // namespace quorvane::firewall
