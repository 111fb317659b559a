// check-names as named applies it to primary zones: each record's verdict
// is compared with named-checkzone -k fail on a file holding that record.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sys/process.hpp"
#include "unit/zones/zone_scratch.hpp"
#include "zones/check_names.hpp"

namespace quorvane::zones {
namespace {

// One record in one zone, with the verdict expected from both checkers.
struct Case {
  const char* zone;
  const char* type;
  const char* name;
  const char* value;
  bool passes;
};

// The record line as the writer puts it: targets with a dot are absolute.
std::string recordLine(const Case& c) {
  std::string target = c.value;
  std::string type = c.type;
  bool named = type == "NS" || type == "MX" || type == "SRV" || type == "PTR" || type == "CNAME";
  // Without the final dot, named would append the zone to "mx.example.net". A target with no dot
  // at all is left relative on purpose.
  if (named && target.find('.') != std::string::npos && !target.ends_with('.')) target += '.';
  // MX and SRV need numbers before the target. They are fixed, since only the names decide the
  // verdict.
  std::string data = type == "MX" ? "10 " + target : type == "SRV" ? "1 1 5060 " + target : target;
  return std::string(c.name) + " 300 IN " + type + " " + data + "\n";
}

// Loads a minimal zone holding the record and returns named-checkzone's verdict. The fixed SOA and
// NS names are plain host names outside the zone, so the outcome turns on the appended record.
bool bindLoads(const Case& c, const std::filesystem::path& dir) {
  auto file = dir / "check.zone";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the checker opens it. Truncation removes the previous case's record.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. 1 3600 900 604800 300\n"
         "@ IN NS ns1.example.net.\n"
      << recordLine(c);
  // "-k fail" makes a bad host name an error instead of a warning, and "-i local" keeps the
  // integrity checks from looking up names outside the zone.
  auto ran =
      sys::run({.argv = {"named-checkzone", "-i", "local", "-k", "fail", c.zone, file.string()},
                .capture = sys::Capture::Combined,
                .timeLimit = sys::limits::kChecker});
  // Failing to run the checker is a test failure; a run that ends badly is simply the verdict
  // false.
  EXPECT_TRUE(ran);
  return ran && ran->ok();
}

TEST(CheckNames, HostNamePositionsAsNamedJudgesThem) {
  testing::ScratchMount dir;
  // Owners are judged for A, AAAA and MX, targets for NS, MX and SRV. A PTR target is judged only
  // in the reverse zone: "h_1.example.net" passes in t.test and fails in 2.0.192.in-addr.arpa. The
  // whole owner counts, so "www" fails in _u.test, while a leading "*" label is allowed.
  const Case cases[] = {
      {"t.test", "A", "host", "192.0.2.1", true},
      {"t.test", "A", "my_host", "192.0.2.1", false},
      {"t.test", "AAAA", "my_host", "2001:db8::1", false},
      {"t.test", "A", "_x", "192.0.2.1", false},
      {"t.test", "A", "*.w", "192.0.2.1", true},
      {"t.test", "A", "a.b_c", "192.0.2.1", false},
      {"t.test", "MX", "m_x", "mx.example.net", false},
      {"t.test", "MX", "@", "mail_1.example.net", false},
      {"t.test", "MX", "@", "mx.example.net", true},
      {"t.test", "NS", "sub", "ns_1.example.net", false},
      {"t.test", "NS", "s_ub", "ns1.example.net", true},
      {"t.test", "CNAME", "c_n", "target.example.net", true},
      {"t.test", "CNAME", "cn", "t_arget.example.net", true},
      {"t.test", "TXT", "_acme-challenge", "\"token\"", true},
      {"t.test", "TXT", "sel._domainkey", "\"v=DKIM1\"", true},
      {"t.test", "SRV", "_sip._tcp", "sip.example.net", true},
      {"t.test", "SRV", "_sip._tcp", "s_ip.example.net", false},
      {"t.test", "PTR", "p", "h_1.example.net", true},
      {"2.0.192.in-addr.arpa", "PTR", "1", "h_1.example.net", false},
      {"2.0.192.in-addr.arpa", "PTR", "1", "h1.example.net", true},
      {"_u.test", "A", "www", "192.0.2.1", false},
      {"_u.test", "TXT", "@", "\"x\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(recordLine(c));
    auto ours = checkHostNames(c.zone, c.type, c.name, c.value);
    EXPECT_EQ(ours.has_value(), c.passes) << (ours ? "" : ours.error().message);
    // Both checkers are held to the same expected value, so a row passes only when they agree.
    EXPECT_EQ(bindLoads(c, dir.path()), c.passes);
    if (!ours) {
      EXPECT_EQ(ours.error().kind, ErrorKind::Invalid);
    }
  }
}

TEST(CheckNames, MessagesNameTheFieldAndTheLabel) {
  // The relative owner is joined to the zone before it is reported, and the message also quotes
  // the label at fault.
  auto owner = checkHostNames("example.com", "A", "my_host", "192.0.2.1");
  ASSERT_FALSE(owner);
  EXPECT_TRUE(owner.error().message.starts_with("name: my_host.example.com"))
      << owner.error().message;
  EXPECT_NE(owner.error().message.find("label \"my_host\""), std::string::npos);

  // "mail_1" has no dot, so it is completed with the zone and reported as mail_1.example.com.
  auto target = checkHostNames("example.com", "MX", "@", "mail_1");
  ASSERT_FALSE(target);
  EXPECT_TRUE(target.error().message.starts_with("value: mail_1.example.com"))
      << target.error().message;

  auto nameserver = checkNameserverName("example.com", "ns_1.example.com");
  ASSERT_FALSE(nameserver);
  EXPECT_TRUE(nameserver.error().message.starts_with("Primary name server: ns_1.example.com"));
  EXPECT_TRUE(checkNameserverName("example.com", "ns1.example.com"));
  // An empty primary name server is accepted, not reported as a bad name.
  EXPECT_TRUE(checkNameserverName("example.com", ""));

  // The mailbox's own label is free; its domain is held to host-name rules.
  EXPECT_TRUE(checkMailboxName("example.com", "host_master@example.com"));
  // In the dotted form the first label is the mailbox, so "host_master" passes just as it does
  // before an "@".
  EXPECT_TRUE(checkMailboxName("example.com", "host_master.example.com"));
  // Here the domain itself holds the underscore, so the message starts with the domain and leaves
  // out the mailbox part.
  auto mailbox = checkMailboxName("_u.test", "hostmaster@_u.test");
  ASSERT_FALSE(mailbox);
  EXPECT_TRUE(mailbox.error().message.starts_with("Admin mailbox: _u.test"))
      << mailbox.error().message;
}

}  // namespace
}  // namespace quorvane::zones
