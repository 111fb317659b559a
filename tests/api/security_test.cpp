/*
 * Exercises the security settings through the router: reading and updating them, the address
 * lists, the API rate limit and the choice of client address behind proxies. The tests follow an
 * update through its steps: the body is checked, the rules are applied, the file is written and
 * the change is audited. When switching the firewall on or saving fails, the earlier settings stay
 * in force and their rules are applied again. firewallCalls and the audit log build up over a
 * test, so the counts include its preparing updates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>

#include "access/jwt.hpp"
#include "access_fixture.hpp"

namespace quorvane::testing {
namespace {

class SecurityEndpoints : public AccessFixture {
 protected:
  std::vector<std::pair<std::string, std::string>> asAdmin() {
    return {{"Authorization", "Bearer " + *access::signLoginToken("admin", kSecret, wallNow())}};
  }

  // Reads the bytes unchanged, for comparing a file before and after. A file that cannot be opened
  // gives an empty string.
  static std::string readText(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
  }
};

TEST_F(SecurityEndpoints, GetShowsTheDefaults) {
  auto r = send("GET", "/api/v1/security/settings", "", asAdmin());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"rate_limit_enabled":true,"rate_limit_login":5,"rate_limit_api":60,)"
                    R"("admin_login_whitelist":[],"api_key_whitelist":[],"firewall_enabled":false,)"
                    R"("firewall_allowed_ips":[],"trusted_proxies":[],"metrics_allowed_ips":[]})");
}

// The update is not merged into the old settings. A left-out boolean becomes false, though
// rate_limit_enabled was true by default, and a limit of 0 or left out falls back to its default:
// 0 becomes 5 for login, and the API limit becomes 60.
TEST_F(SecurityEndpoints, AnUpdateReplacesEveryMemberAndRebuildsTheFirewall) {
  auto r = send(
      "PUT", "/api/v1/security/settings",
      R"({"rate_limit_login":0,"firewall_enabled":true,"firewall_allowed_ips":["192.0.2.0/24"]})",
      asAdmin());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"message":"settings saved"})");
  auto s = settings->Get();
  EXPECT_FALSE(s.rateLimitEnabled) << "left out means false";
  EXPECT_EQ(s.rateLimitLogin, 5);
  EXPECT_EQ(s.rateLimitAPI, 60);
  ASSERT_EQ(firewallCalls.size(), 1u);
  EXPECT_TRUE(firewallCalls[0].enabled);
  EXPECT_EQ(firewallCalls[0].allowed, std::vector<std::string>{"192.0.2.0/24"});
  EXPECT_EQ(auditEntries().front().action, "SECURITY_UPDATE");
  EXPECT_EQ(auditEntries().front().user, "admin");

  // This body leaves the firewall off, and then a firewall error is just a warning: the settings
  // are saved and the status is 200. An error while switching it on refuses the update, as tests
  // below show.
  firewallError = "iptables: permission denied";
  r = send("PUT", "/api/v1/security/settings", R"({"rate_limit_enabled":true})", asAdmin());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(
      r.body,
      R"({"warning":"settings saved but firewall update failed: iptables: permission denied"})");
  EXPECT_TRUE(settings->Get().rateLimitEnabled);
}

TEST_F(SecurityEndpoints, SwitchingTheFirewallOnWithoutAnAddressIsRefusedAndChangesNothing) {
  auto r = send("PUT", "/api/v1/security/settings",
                R"({"rate_limit_enabled":true,"rate_limit_login":7})", asAdmin());
  ASSERT_EQ(r.status, 200);
  // Blank entries count as no address, so ["",""] is as empty as a missing list.
  const std::string bodies[] = {
      R"({"firewall_enabled":true})",
      R"({"firewall_enabled":true,"firewall_allowed_ips":[]})",
      R"({"firewall_enabled":true,"firewall_allowed_ips":["",""]})",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    r = send("PUT", "/api/v1/security/settings", body, asAdmin());
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body,
              R"({"code":"FIREWALL_LIST_EMPTY","error":"add at least one address to the firewall )"
              R"(allow list before switching the firewall on"})");
  }
  EXPECT_FALSE(settings->Get().firewallEnabled);
  EXPECT_EQ(settings->Get().rateLimitLogin, 7);
  // That one call comes from the accepted update at the start; the refusals end before the
  // firewall step.
  EXPECT_EQ(firewallCalls.size(), 1u) << "the rules are not touched";
  EXPECT_EQ(auditEntries().size(), 1u);
  // Off, an empty list is what it always was.
  r = send("PUT", "/api/v1/security/settings", R"({"firewall_enabled":false})", asAdmin());
  EXPECT_EQ(r.status, 200);
}

TEST_F(SecurityEndpoints, AFirewallThatCannotBeSwitchedOnLeavesTheSettingsAsTheyWere) {
  auto r = send("PUT", "/api/v1/security/settings",
                R"({"rate_limit_enabled":true,"rate_limit_login":7})", asAdmin());
  ASSERT_EQ(r.status, 200);
  firewallError = "ip6tables-restore: exit status 2 (previous rules stay in force)";
  // With this set, the switch-on fails but restoring works, which is why the answer has no
  // warning. The next test leaves it unset, and there both fail.
  firewallRefuses = true;
  r = send("PUT", "/api/v1/security/settings",
           R"({"firewall_enabled":true,"firewall_allowed_ips":["192.0.2.0/24"]})", asAdmin());
  EXPECT_EQ(r.status, 500);
  // The x delimiter is needed because the text itself contains )", which would end a plain raw
  // string.
  EXPECT_EQ(r.body,
            R"x({"code":"FIREWALL_NOT_APPLIED","detail":"ip6tables-restore: exit status 2 )x"
            R"x((previous rules stay in force)","error":"firewall rules could not be applied; )x"
            R"x(settings unchanged"})x");
  auto after = settings->Get();
  EXPECT_FALSE(after.firewallEnabled);
  EXPECT_EQ(after.rateLimitLogin, 7);
  // The previous settings are applied again, so a half-applied change is undone.
  ASSERT_EQ(firewallCalls.size(), 3u);
  // Call 0 belongs to the first update, call 1 is the refused switch-on and call 2 puts the old
  // rules back.
  EXPECT_FALSE(firewallCalls[2].enabled);
  EXPECT_EQ(auditEntries().front().action, "SECURITY_UPDATE");
  EXPECT_EQ(auditEntries().size(), 1u) << "the refused change is not audited";
}

TEST_F(SecurityEndpoints, RulesThatCannotBeRestoredEitherAreSaidToBeSo) {
  firewallError = "iptables-restore: exit status 4";
  auto r = send("PUT", "/api/v1/security/settings",
                R"({"firewall_enabled":true,"firewall_allowed_ips":["192.0.2.0/24"]})", asAdmin());
  EXPECT_EQ(r.status, 500);
  // Both errors are reported: detail holds the one from applying, warning the one from restoring.
  EXPECT_EQ(r.body, R"({"code":"FIREWALL_NOT_APPLIED","detail":"iptables-restore: exit status 4",)"
                    R"("error":"firewall rules could not be applied; settings unchanged",)"
                    R"("warning":"the previous firewall rules could not be restored: )"
                    R"(iptables-restore: exit status 4"})");
  EXPECT_FALSE(settings->Get().firewallEnabled);
  ASSERT_EQ(firewallCalls.size(), 2u);
  EXPECT_FALSE(firewallCalls[1].enabled);
  EXPECT_TRUE(auditEntries().empty());
}

// The rules are applied before the file is written, so a failed write has to take them back.
TEST_F(SecurityEndpoints, SettingsThatCannotBeWrittenChangeNothingAndPutTheRulesBack) {
  auto r = send("PUT", "/api/v1/security/settings",
                R"({"rate_limit_enabled":true,"rate_limit_login":7})", asAdmin());
  ASSERT_EQ(r.status, 200);
  std::string before = readText(settings->path());
  // A directory in the file's place: the replacing rename fails.
  std::filesystem::path aside = settings->path().string() + ".aside";
  std::filesystem::rename(settings->path(), aside);
  std::filesystem::create_directory(settings->path());

  r = send(
      "PUT", "/api/v1/security/settings",
      R"({"rate_limit_enabled":true,"firewall_enabled":true,"firewall_allowed_ips":["192.0.2.0/24"]})",
      asAdmin());
  EXPECT_EQ(r.status, 500);
  auto body = boost::json::parse(r.body).as_object();
  EXPECT_EQ(body["error"].as_string(), "failed to save settings");
  EXPECT_THAT(std::string(body["detail"].as_string()),
              ::testing::HasSubstr(settings->path().string()));
  // No warning, as the old rules could be restored here.
  EXPECT_FALSE(body.contains("warning"));
  auto after = settings->Get();
  EXPECT_FALSE(after.firewallEnabled) << "nothing unwritten is in force";
  EXPECT_EQ(after.rateLimitLogin, 7);
  ASSERT_EQ(firewallCalls.size(), 3u);
  EXPECT_TRUE(firewallCalls[1].enabled);
  EXPECT_FALSE(firewallCalls[2].enabled) << "the rules follow the settings in force";
  EXPECT_EQ(auditEntries().size(), 1u) << "the failed change is not audited";

  // remove() takes away a directory only when it is empty, so it would throw if something had been
  // left inside. After that the old file goes back and must be the same byte for byte.
  std::filesystem::remove(settings->path());
  std::filesystem::rename(aside, settings->path());
  EXPECT_EQ(readText(settings->path()), before);
}

// One bad entry refuses the whole body, even next to a valid one: "10.0.0" lacks an octet, and
// /200 is longer than the 128 bits of an IPv6 address.
TEST_F(SecurityEndpoints, BadUpdatesChangeNothing) {
  struct Case {
    std::string body, answer;  // empty: any 400
  };
  const std::vector<Case> cases = {
      {R"({"firewall_allowed_ips":["10.0.0"]})", R"({"error":"invalid IP/CIDR \"10.0.0\""})"},
      {R"({"api_key_whitelist":["192.0.2.1","::1/200"]})",
       R"({"error":"invalid IP/CIDR \"::1/200\""})"},
      {R"({"trusted_proxies":["10.0.0.1","proxy.example"]})",
       R"({"error":"invalid IP/CIDR \"proxy.example\""})"},
      {R"({"trusted_proxies":"10.0.0.1"})", ""},
      {R"({"rate_limit_api":"many"})", ""},
      {"[]", ""},
  };
  for (const auto& c : cases) {
    auto r = send("PUT", "/api/v1/security/settings", c.body, asAdmin());
    EXPECT_EQ(r.status, 400) << c.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body, c.answer);
    }
  }
  EXPECT_TRUE(firewallCalls.empty());
  EXPECT_TRUE(auditEntries().empty());
  // An accepted update without this member would have set it to false, so true shows that no body
  // got through.
  EXPECT_TRUE(settings->Get().rateLimitEnabled);
}

TEST_F(SecurityEndpoints, TheKeyAllowListAppliesOnlyToKeyRequests) {
  security::Settings s = settings->Get();
  s.apiKeyWhitelist = std::vector<std::string>{"198.51.100.7"};
  ASSERT_TRUE(settings->Set(s));
  auto key = {std::pair<std::string, std::string>{"X-API-Key", std::string(kLegacyKey)}};
  auto outside = send("GET", "/api/v1/security/my-ip", "", key, "203.0.113.1");
  EXPECT_EQ(outside.status, 403);
  EXPECT_EQ(outside.body,
            R"({"code":"IP_RESTRICTED","error":"access denied from this IP address"})");
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", key, "198.51.100.7").status, 200);
  // The same outside address is let in with a login token, as the list covers API keys alone.
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", asAdmin(), "203.0.113.1").status, 200);
}

TEST_F(SecurityEndpoints, TheAPILimitStopsRequestsBeforeAuthentication) {
  security::Settings s = settings->Get();
  s.rateLimitAPI = 2;
  ASSERT_TRUE(settings->Set(s));
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", asAdmin()).status, 200);
  // The request without credentials is refused with 401 but still uses up the second of the two
  // places.
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip").status, 401);
  // The third request has a good token and is stopped all the same, and the update leaves no audit
  // entry.
  auto limited = send("PUT", "/api/v1/security/settings", "{}", asAdmin());
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headerValue("Retry-After"), "60");
  EXPECT_FALSE(lastContext.auditIP) << "authentication never ran";
  EXPECT_TRUE(auditEntries().empty());
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", asAdmin(), "192.0.2.11").status, 200);

  // Switching the limit off takes effect at once, even for the address that had just been stopped.
  s.rateLimitEnabled = false;
  ASSERT_TRUE(settings->Set(s));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", asAdmin()).status, 200);
}

// Through serve(), as the server calls it: the peer comes in as the client
// address and the router settles who the client is.
class TrustedProxyEndpoints : public SecurityEndpoints {
 protected:
  http::Response fromPeer(std::string peer, std::string target, std::string forwardedFor,
                          std::vector<std::pair<std::string, std::string>> headers) {
    http::Request request = http::Request::make("GET", std::move(target));
    request.clientAddress = std::move(peer);
    for (auto& [name, value] : headers) request.headers.add(name, value);
    if (!forwardedFor.empty()) request.headers.add("X-Forwarded-For", forwardedFor);
    return asWritten(router->serve(request));
  }
};

// The header is sent but ignored, because with no trusted proxies the peer itself is the client.
TEST_F(TrustedProxyEndpoints, AnEmptyListKeepsThePeerAsTheClient) {
  auto r = fromPeer("10.0.0.1", "/api/v1/security/my-ip", "203.0.113.9", asAdmin());
  EXPECT_EQ(r.body, R"({"ip":"10.0.0.1"})");
}

TEST_F(TrustedProxyEndpoints, ATrustedProxyNamesTheClientForEveryReader) {
  auto put = send("PUT", "/api/v1/security/settings",
                  R"({"rate_limit_enabled":true,"rate_limit_api":2,)"
                  R"("api_key_whitelist":["203.0.113.0/24"],"trusted_proxies":["10.0.0.0/30"]})",
                  asAdmin());
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(settings->Get().trustedProxies, std::vector<std::string>{"10.0.0.0/30"});
  auto got = send("GET", "/api/v1/security/settings", "", asAdmin());
  EXPECT_NE(got.body.find(R"("trusted_proxies":["10.0.0.0/30"])"), std::string::npos) << got.body;

  auto key =
      std::vector<std::pair<std::string, std::string>>{{"X-API-Key", std::string(kLegacyKey)}};
  // My IP and the allow list see the forwarded client.
  auto mine = fromPeer("10.0.0.1", "/api/v1/security/my-ip", "192.0.2.200, 203.0.113.9", key);
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, R"({"ip":"203.0.113.9"})");
  auto outside = fromPeer("10.0.0.1", "/api/v1/security/my-ip", "203.0.113.9, 192.0.2.200", key);
  EXPECT_EQ(outside.status, 403) << "the rightmost untrusted entry is the client";
  // The same header from a peer that is no trusted proxy counts for nothing.
  auto direct = fromPeer("192.0.2.50", "/api/v1/security/my-ip", "203.0.113.9", asAdmin());
  EXPECT_EQ(direct.body, R"({"ip":"192.0.2.50"})");

  // The rate limit counts the forwarded client, not the proxy.
  EXPECT_EQ(fromPeer("10.0.0.2", "/api/v1/security/my-ip", "203.0.113.9", key).status, 200);
  EXPECT_EQ(fromPeer("10.0.0.2", "/api/v1/security/my-ip", "203.0.113.9", key).status, 429);
  EXPECT_EQ(fromPeer("10.0.0.2", "/api/v1/security/my-ip", "203.0.113.10", key).status, 200);

  // The audit identity carries the forwarded client.
  auto change = http::Request::make("PUT", "/api/v1/security/settings",
                                    R"({"trusted_proxies":["10.0.0.0/30"]})");
  change.clientAddress = "10.0.0.1";
  change.headers.add("X-Forwarded-For", "198.51.100.77");
  for (auto& [name, value] : asAdmin()) change.headers.add(name, value);
  ASSERT_EQ(router->serve(change).status, 200);
  // The newest entry comes first; the update at the start of the test is in the log too.
  EXPECT_EQ(auditEntries().front().ip, "198.51.100.77");
}

}  // namespace
}  // namespace quorvane::testing
