// Credentials judged from the headers alone: before a body is read, and
// again and again while a stream runs, with the guards the routes use.

#include <gtest/gtest.h>

#include <functional>

#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using Header = std::pair<std::string, std::string>;

class HeaderCredentials : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  http::Request requestWith(std::string method, std::string target,
                            const std::optional<Header>& credential) {
    auto request = http::Request::make(std::move(method), std::move(target));
    request.clientAddress = "192.0.2.10";
    if (credential) request.headers.add(credential->first, credential->second);
    return request;
  }

  // A new API token's key and id.
  std::pair<std::string, std::string> newToken(const std::string& name) {
    auto created = object(authed("POST", "/api/v1/admin/tokens", R"({"name":")" + name + R"("})"));
    auto listed = json::parse(authed("GET", "/api/v1/admin/tokens").body)->as_array();
    for (const auto& token : listed)
      if (token.at("name").as_string() == name)
        return {std::string(created.at("token").as_string()),
                std::string(token.at("id").as_string())};
    ADD_FAILURE() << "token " << name << " not listed";
    return {};
  }

  std::string loginToken(const std::string& password) {
    auto r =
        call("POST", "/auth/login", R"({"username":"admin","password":")" + password + R"("})");
    EXPECT_EQ(r.status, 200) << r.body;
    return std::string(object(r).at("token").as_string());
  }
};

// A request that needs credentials is refused on its headers; an open one
// and a credited one go on to have their bodies read.
TEST_F(HeaderCredentials, RefusalsComeFromTheHeadersAlone) {
  struct Case {
    std::string method, target;
    std::optional<Header> credential;
    std::string refusal;  // empty: let through
  };
  const std::vector<Case> cases = {
      {"POST", "/api/v1/zones", std::nullopt,
       R"({"code":"AUTH_REQUIRED","error":"authentication required"})"},
      {"PUT", "/api/v1/records/abc", Header{"X-API-Key", "wrong"},
       R"({"code":"INVALID_API_KEY","error":"invalid API key"})"},
      {"POST", "/api/v1/admin/lookup", Header{"Authorization", "Bearer x.y.z"},
       R"({"code":"INVALID_TOKEN","error":"invalid or expired token"})"},
      {"POST", "/api/v1/zones", Header{"X-API-Key", std::string(kTestAPIKey)}, ""},
      {"POST", "/auth/login", std::nullopt, ""},
      {"POST", "/setup/run", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto request = requestWith(c.method, c.target, c.credential);
    auto refused = app->router().screen(request);
    if (c.refusal.empty()) {
      EXPECT_FALSE(refused) << refused->body;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->body, c.refusal);
  }
}

// A stream's credentials are judged again while it runs: each way they can
// lapse ends it.
TEST_F(HeaderCredentials, StreamsLoseTheirAdmissionWhenCredentialsLapse) {
  ASSERT_EQ(call("POST", "/setup/admin", R"({"username":"admin","password":"password1"})").status,
            200);
  struct Case {
    std::string name;
    std::function<Header()> credential;
    std::function<void()> lapse;
  };
  std::string tokenId;
  const std::vector<Case> cases = {
      {"revoked API token",
       [&] {
         auto [key, id] = newToken("feed");
         tokenId = id;
         return Header{"X-API-Key", key};
       },
       [&] { EXPECT_EQ(authed("DELETE", "/api/v1/admin/tokens/" + tokenId).status, 200); }},
      {"password changed",
       [&] {
         return Header{"Authorization", "Bearer " + loginToken("password1")};
       },
       [&] {
         EXPECT_EQ(authed("POST", "/api/v1/config/password",
                          R"({"current_password":"password1","new_password":"password9"})")
                       .status,
                   200);
       }},
      // Last: it shuts this address out for the key.
      {"address taken off the allow list",
       [&] {
         return Header{"X-API-Key", std::string(kTestAPIKey)};
       },
       [&] {
         EXPECT_EQ(authed("PUT", "/api/v1/security/settings",
                          R"({"api_key_whitelist":["203.0.113.0/24"]})")
                       .status,
                   200);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = requestWith("GET", "/api/v1/analytics/tail", c.credential());
    auto opened = asWritten(app->router().route(stream));
    ASSERT_EQ(opened.status, 200) << opened.body;
    ASSERT_TRUE(opened.stream);
    EXPECT_TRUE(app->router().stillAdmitted(stream));
    c.lapse();
    EXPECT_FALSE(app->router().stillAdmitted(stream));
  }
}

// Set-up's log stream is open until set-up is complete; from then on it
// needs credentials that still hold.
TEST_F(HeaderCredentials, SetupLogStreamsAreRecheckedOnceSetupIsComplete) {
  auto anonymous = requestWith("GET", "/setup/logs", std::nullopt);
  EXPECT_TRUE(app->router().stillAdmitted(anonymous));
  ASSERT_EQ(call("POST", "/setup/admin", R"({"username":"admin","password":"password1"})").status,
            200);
  EXPECT_FALSE(app->router().stillAdmitted(anonymous));
  auto keyed = requestWith("GET", "/setup/logs", Header{"X-API-Key", std::string(kTestAPIKey)});
  EXPECT_TRUE(app->router().stillAdmitted(keyed));
}

}  // namespace
}  // namespace quorvane::testing
