/*
 * Drives account setup, login, authenticated requests and password changes through the HTTP
 * endpoints and compares statuses, bodies and audit entries. Most tests create the admin first,
 * log in for a bearer token and then send that token with API requests. Time is moved by hand: the
 * wall clock decides when a token expires, the steady clock when the login limit gives way. Logins
 * count against a limit per client address, so a test that adds logins from one address must stay
 * within five or advance the steady clock.
 */
#include <gtest/gtest.h>

#include "access/jwt.hpp"
#include "access_fixture.hpp"
#include "core/json.hpp"

namespace quorvane::testing {
namespace {

// A body that is not a JSON object fails the test but still yields an empty object, so the caller
// never dereferences a failed parse.
boost::json::object bodyOf(const http::Response& response) {
  auto parsed = json::parse(response.body);
  EXPECT_TRUE(parsed && parsed->is_object()) << response.body;
  return parsed && parsed->is_object() ? parsed->get_object() : boost::json::object{};
}

class AuthEndpoints : public AccessFixture {
 protected:
  // ASSERT leaves only this helper, not the test that called it, so after a failed setup the test
  // runs on and fails further down as well.
  void createAdmin() {
    auto r = send("POST", "/setup/admin", R"({"username":"admin","password":"password1"})");
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Each call uses up one attempt of the login limit. The name and password are pasted into the
  // JSON unescaped, so pass only text without quotes or backslashes.
  std::string login(std::string_view user = "admin", std::string_view password = "password1") {
    auto r = send("POST", "/auth/login",
                  R"({"username":")" + std::string(user) + R"(","password":")" +
                      std::string(password) + R"("})");
    EXPECT_EQ(r.status, 200) << r.body;
    return std::string(bodyOf(r)["token"].as_string());
  }
};

TEST_F(AuthEndpoints, SetupRunsOnceAndChecksItsInput) {
  EXPECT_EQ(send("GET", "/auth/status").body, R"({"admin_configured":false})");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // Each body breaks one rule just past its edge: two characters for the name and seven for the
  // password. The 73-byte password passes the length check and fails only in hashing, hence 500
  // and not 400. None of them may create the account, since the valid setup below still has to
  // succeed.
  const std::vector<Case> refused = {
      {R"({"username":"ab","password":"password1"})", 400,
       "username must be at least 3 characters"},
      {R"({"username":"abc","password":"seven77"})", 400, "password must be at least 8 characters"},
      {R"({"username":"abc","password":")" + std::string(73, 'p') + R"("})", 500,
       "failed to hash password"},
  };
  for (const auto& c : refused) {
    auto r = send("POST", "/setup/admin", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(bodyOf(r)["error"].as_string(), c.error);
  }
  auto missing = send("POST", "/setup/admin", R"({"username":"abc"})");
  EXPECT_EQ(missing.status, 400);
  // A missing password is reported as missing, not as one that is too short.
  EXPECT_NE(bodyOf(missing)["error"].as_string().find("password"), std::string::npos);
  EXPECT_NE(bodyOf(missing)["error"].as_string(), "password must be at least 8 characters");

  auto created = send("POST", "/setup/admin", R"({"username":"abc","password":"eight888"})");
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body, R"({"message":"admin account created"})");
  EXPECT_EQ(send("GET", "/auth/status").body, R"({"admin_configured":true})");
  // The existing account is noticed before the body is read: text that is not JSON gets 409, not
  // 400.
  auto again = send("POST", "/setup/admin", "not json");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, R"({"error":"admin account already configured"})");
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(AuthEndpoints, LoginBeforeSetupAsksForSetupAndLeavesNoTrace) {
  auto r = send("POST", "/auth/login", R"({"username":"admin","password":"password1"})");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, R"({"code":"SETUP_REQUIRED","error":"admin account not configured"})");
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(AuthEndpoints, LoginIssuesADayLongTokenAndAuditsEveryAttempt) {
  createAdmin();
  struct Case {
    std::string user, password, detail;
  };
  // User names are case-sensitive, so "Admin" is unknown. The client gets the same answer for a
  // wrong name and a wrong password; only the audit detail tells them apart.
  for (const Case& c : {Case{"Admin", "password1", "unknown username"},
                        Case{"admin", "password2", "wrong password"}}) {
    auto r = send("POST", "/auth/login",
                  R"({"username":")" + c.user + R"(","password":")" + c.password + R"("})");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"code":"INVALID_CREDENTIALS","error":"invalid credentials"})");
    auto latest = auditEntries().front();
    EXPECT_EQ(latest.action, "LOGIN_FAILED");
    EXPECT_EQ(latest.user, c.user);
    EXPECT_EQ(latest.ip, "192.0.2.10");
    EXPECT_EQ(latest.detail, c.detail);
  }
  EXPECT_EQ(send("POST", "/auth/login", R"({"username":"admin"})").body,
            R"({"code":"CREDENTIALS_REQUIRED","error":"username and password required"})");

  // The fourth login request of this test, still within the five allowed.
  std::string token = login();
  auto latest = auditEntries().front();
  EXPECT_EQ(latest.action, "LOGIN");
  EXPECT_EQ(latest.user, "admin");
  EXPECT_TRUE(latest.detail.empty());
  // A token lives exactly 86400 seconds: it is good one second before that and refused at the full
  // day.
  EXPECT_TRUE(access::verifyToken(token, kSecret, wallNow() + std::chrono::seconds(86399)));
  EXPECT_FALSE(access::verifyToken(token, kSecret, wallNow() + std::chrono::seconds(86400)));
}

TEST_F(AuthEndpoints, TheSixthQuickLoginIsRateLimited) {
  createAdmin();
  // Five logins use up the allowance, and the setup request before them does not count.
  for (int i = 0; i < 5; ++i) login();
  auto refused = send("POST", "/auth/login", R"({"username":"admin","password":"password1"})");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.headerValue("Retry-After"), "60");
  EXPECT_EQ(bodyOf(refused)["code"].as_string(), "RATE_LIMITED");
  EXPECT_EQ(bodyOf(refused)["error"].as_string(), "too many requests — try again later");
  // One attempt comes back after 12 seconds, a fifth of the 60 named in Retry-After, so a client
  // need not wait out the whole minute.
  steadySeconds += 12;
  login();
}

TEST_F(AuthEndpoints, TheLoginAllowListIsCheckedBeforeTheRateLimit) {
  createAdmin();
  security::Settings s = settings->Get();
  s.adminLoginWhitelist = std::vector<std::string>{"10.0.0.0/8"};
  ASSERT_TRUE(settings->Set(s));
  const std::string body = R"({"username":"admin","password":"password1"})";
  // Eight tries are more than the limit of five, yet each gets 403 and none 429, so refused
  // addresses do not reach the rate limit.
  for (int i = 0; i < 8; ++i) {
    auto r = send("POST", "/auth/login", body, {}, "192.168.1.1");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, R"({"code":"IP_RESTRICTED","error":"access denied from this IP address"})");
  }
  EXPECT_EQ(send("POST", "/auth/login", body, {}, "10.1.2.3").status, 200);
  s.adminLoginWhitelist.reset();
  ASSERT_TRUE(settings->Set(s));
  // The same address still has its five attempts, which shows that the eight refusals used up none
  // of them.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(send("POST", "/auth/login", body, {}, "192.168.1.1").status, 200);
}

TEST_F(AuthEndpoints, ApiRequestsCarryTheAuditIdentity) {
  createAdmin();
  std::string token = login();
  auto r = send("GET", "/api/v1/security/my-ip", "", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ip":"192.0.2.10"})");
  EXPECT_EQ(lastContext.auditUser, "admin");
  EXPECT_EQ(lastContext.auditIP, "192.0.2.10");

  auto legacy = send("GET", "/api/v1/security/my-ip", "", {{"X-API-Key", std::string(kLegacyKey)}});
  EXPECT_EQ(legacy.status, 200);
  EXPECT_EQ(lastContext.auditUser, "token:legacy");

  // A wrong API key is final: the valid bearer token beside it is not tried.
  auto badKey = send("GET", "/api/v1/security/my-ip", "",
                     {{"X-API-Key", "wrong"}, {"Authorization", "Bearer " + token}});
  EXPECT_EQ(badKey.status, 401);
  EXPECT_EQ(badKey.body, R"({"code":"INVALID_API_KEY","error":"invalid API key"})");
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip").body,
            R"({"code":"AUTH_REQUIRED","error":"authentication required"})");
  // The second blank after "Bearer" is not skipped, so a token that is otherwise valid is refused.
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", {{"Authorization", "Bearer  " + token}}).body,
            R"({"code":"INVALID_TOKEN","error":"invalid or expired token"})");
  // A full day on, the token accepted above has expired.
  wallSeconds += 86400;
  EXPECT_EQ(
      send("GET", "/api/v1/security/my-ip", "", {{"Authorization", "Bearer " + token}}).status,
      401);
}

TEST_F(AuthEndpoints, ChangePasswordNeedsTheCurrentOne) {
  createAdmin();
  std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer " + login()}};
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  // The first body has a good new password but the wrong current one, the second the reverse, so
  // each check is seen alone.
  const std::vector<Case> refused = {
      {R"({"current_password":"nope-nope","new_password":"password9"})", 401,
       R"({"code":"WRONG_CURRENT_PASSWORD","detail":"","error":"incorrect current password"})"},
      {R"({"current_password":"password1","new_password":"short"})", 400,
       R"({"detail":"","error":"new password must be at least 8 characters"})"},
  };
  for (const auto& c : refused) {
    auto r = send("POST", "/api/v1/config/password", c.body, auth);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.answer);
  }
  auto missing = send("POST", "/api/v1/config/password", R"({"current_password":"x"})", auth);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(bodyOf(missing)["error"].as_string(), "current_password and new_password required");
  EXPECT_FALSE(bodyOf(missing)["detail"].as_string().empty());

  auto changed = send("POST", "/api/v1/config/password",
                      R"({"current_password":"password1","new_password":"password9"})", auth);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, R"({"message":"password changed"})");
  // Read this before the next login, which adds an audit entry of its own and would then be the
  // newest.
  auto latest = auditEntries().front();
  EXPECT_EQ(latest.action, "CHANGE_PASSWORD");
  EXPECT_EQ(latest.user, "admin");
  EXPECT_EQ(send("POST", "/auth/login", R"({"username":"admin","password":"password1"})").status,
            401);
  // Tokens issued under the old password stop working; new ones work.
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", auth).body,
            R"({"code":"INVALID_TOKEN","error":"invalid or expired token"})");
  std::string fresh = login("admin", "password9");
  EXPECT_EQ(
      send("GET", "/api/v1/security/my-ip", "", {{"Authorization", "Bearer " + fresh}}).status,
      200);
}

TEST_F(AuthEndpoints, OverlongUserNamesAreRefusedAndNeverAudited) {
  const std::string longName(257, 'n');
  const std::string body = R"({"username":")" + longName + R"(","password":"password1"})";
  // One byte over the limit. The refusal must leave the account unset, or createAdmin below would
  // get 409.
  auto setUp = send("POST", "/setup/admin", body);
  EXPECT_EQ(setUp.status, 400);
  EXPECT_EQ(setUp.body, R"({"error":"username must be at most 256 bytes"})");
  createAdmin();
  auto refused = send("POST", "/auth/login", body);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"username must be at most 256 bytes"})");
  EXPECT_TRUE(auditEntries().empty());
  // 256 bytes is a name like any other: a failed login, audited in full.
  auto wrong = send("POST", "/auth/login",
                    R"({"username":")" + longName.substr(1) + R"(","password":"password1"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(auditEntries().front().user, longName.substr(1));
}

TEST_F(AuthEndpoints, IPv6ClientsAreRateLimitedPerSlash64) {
  createAdmin();
  const std::string body = R"({"username":"admin","password":"password1"})";
  // The addresses ::1 to ::5 share the prefix 2001:db8:0:1 and so one allowance of five. The sixth
  // request differs only in the lower 64 bits and is refused, while 2001:db8:0:2 is another /64
  // and starts afresh.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(send("POST", "/auth/login", body, {}, "2001:db8:0:1::" + std::to_string(i)).status,
              200);
  EXPECT_EQ(send("POST", "/auth/login", body, {}, "2001:db8:0:1:ffff::9").status, 429);
  EXPECT_EQ(send("POST", "/auth/login", body, {}, "2001:db8:0:2::1").status, 200);
}

}  // namespace
}  // namespace quorvane::testing
