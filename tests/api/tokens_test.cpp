/*
 * Drives the token admin endpoints through the fixture's send and checks the answers against the
 * audit log, the tokens file and later requests made with an issued key. Admin calls carry a login
 * token signed at the fixture's clock, while calls with an issued key pass it in X-API-Key. Some
 * tests create a token straight in the store to set up a state, then go through the endpoints.
 * After a request, lastContext tells which user it was attributed to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "access/jwt.hpp"
#include "access_fixture.hpp"
#include "core/json.hpp"

namespace quorvane::testing {
namespace {

using ::testing::MatchesRegex;

class TokenEndpoints : public AccessFixture {
 protected:
  // Signed anew at wallNow() on each call, so a login made after a test moves the clock carries
  // the moved time.
  std::vector<std::pair<std::string, std::string>> asAdmin() {
    auto token = access::signLoginToken("admin", kSecret, wallNow());
    return {{"Authorization", "Bearer " + *token}};
  }
  boost::json::value json(const http::Response& r) {
    // Name lookup before :: skips functions, so json::parse still means the namespace inside a
    // method called json.
    auto parsed = json::parse(r.body);
    EXPECT_TRUE(parsed) << r.body;
    return parsed ? *parsed : boost::json::value();
  }
};

TEST_F(TokenEndpoints, CreateUseListAndRevoke) {
  auto created = send("POST", "/api/v1/admin/tokens", R"({"name":"ci"})", asAdmin());
  ASSERT_EQ(created.status, 201) << created.body;
  auto body = json(created).as_object();
  EXPECT_EQ(body["message"].as_string(), "Save this token now — it will not be shown again");
  std::string key(body["token"].as_string());
  EXPECT_THAT(key, MatchesRegex("[0-9a-f]{64}"));
  // The newest entry comes first: the same call after the revoke below gives TOKEN_REVOKE.
  auto audited = auditEntries().front();
  EXPECT_EQ(audited.action, "TOKEN_CREATE");
  EXPECT_EQ(audited.user, "admin");
  EXPECT_EQ(audited.detail, "ci");

  auto listed = json(send("GET", "/api/v1/admin/tokens", "", asAdmin())).as_array();
  ASSERT_EQ(listed.size(), 1u);
  auto info = listed[0].as_object();
  EXPECT_FALSE(info.contains("hash"));
  // The field is absent, not empty, until the key is first used.
  EXPECT_FALSE(info.contains("last_used"));
  EXPECT_EQ(info["created_at"].as_string(), "2023-11-14T22:13:20Z");
  std::string id(info["id"].as_string());

  // Separates creation from first use: 22:13:20 plus 30 seconds is the 22:13:50 expected in
  // last_used.
  wallSeconds += 30;
  auto used = send("GET", "/api/v1/admin/tokens", "", {{"X-API-Key", key}});
  EXPECT_EQ(used.status, 200);
  EXPECT_EQ(lastContext.auditUser, "token:ci");
  // The use is recorded apart from the answer, so the listing must wait for it or could miss
  // last_used.
  usage->waitIdle();
  info = json(send("GET", "/api/v1/admin/tokens", "", asAdmin())).as_array()[0].as_object();
  EXPECT_EQ(info["last_used"].as_string(), "2023-11-14T22:13:50Z");

  auto revoked = send("DELETE", "/api/v1/admin/tokens/" + id, "", asAdmin());
  EXPECT_EQ(revoked.body, R"({"message":"token revoked"})");
  audited = auditEntries().front();
  EXPECT_EQ(audited.action, "TOKEN_REVOKE");
  EXPECT_EQ(audited.detail, "ci");
  EXPECT_EQ(send("GET", "/api/v1/admin/tokens", "", asAdmin()).body, "[]");
  // The revoke must reach the disk too, not only the list in memory.
  std::ostringstream file;
  file << std::ifstream(paths.tokensFile()).rdbuf();
  EXPECT_EQ(file.str(), "[]");
  auto refused = send("GET", "/api/v1/admin/tokens", "", {{"X-API-Key", key}});
  EXPECT_EQ(refused.status, 401);
}

TEST_F(TokenEndpoints, AnUnnamedTokenIsNamedByItsId) {
  // Made in the store because the endpoint refuses an empty name; Validate turns the key into the
  // ID that stands in for the name.
  auto key = tokens->Create("");
  ASSERT_TRUE(key);
  send("GET", "/api/v1/security/my-ip", "", {{"X-API-Key", *key}});
  EXPECT_EQ(lastContext.auditUser, "token:" + *tokens->Validate(*key));
}

TEST_F(TokenEndpoints, RefusalsTable) {
  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  };
  // An empty name, a missing one and a body that is not JSON share one answer.
  const std::vector<Case> cases = {
      {"POST", "/api/v1/admin/tokens", R"({"name":""})", 400, R"({"error":"name is required"})"},
      {"POST", "/api/v1/admin/tokens", "{}", 400, R"({"error":"name is required"})"},
      {"POST", "/api/v1/admin/tokens", "nonsense", 400, R"({"error":"name is required"})"},
      {"DELETE", "/api/v1/admin/tokens/0011223344556677", "", 404,
       R"({"error":"token not found"})"},
  };
  for (const auto& c : cases) {
    auto r = send(c.method, c.target, c.body, asAdmin());
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer);
  }
  EXPECT_TRUE(auditEntries().empty());
}

TEST_F(TokenEndpoints, AFileThatCannotBeWrittenChangesNoTokenAndSaysSo) {
  auto key = tokens->Create("kept");
  ASSERT_TRUE(key);
  std::string id = *tokens->Validate(*key);
  // A directory in the file's place: the replacing rename fails.
  std::filesystem::rename(paths.tokensFile(), paths.tokensFile().string() + ".aside");
  // The file had to be moved away first, since create_directory does not replace a file.
  std::filesystem::create_directory(paths.tokensFile());

  auto created = send("POST", "/api/v1/admin/tokens", R"({"name":"lost"})", asAdmin());
  EXPECT_EQ(created.status, 500);
  EXPECT_THAT(std::string(json(created).as_object()["error"].as_string()),
              ::testing::StartsWith("failed to create token: "));
  auto revoked = send("DELETE", "/api/v1/admin/tokens/" + id, "", asAdmin());
  EXPECT_EQ(revoked.status, 500);
  auto body = json(revoked).as_object();
  EXPECT_EQ(body["error"].as_string(), "failed to revoke token");
  EXPECT_THAT(std::string(body["detail"].as_string()),
              ::testing::HasSubstr(paths.tokensFile().string()));

  // Neither failed change may show in memory: "lost" is not listed, and "kept" is still there with
  // a working key.
  auto listed = json(send("GET", "/api/v1/admin/tokens", "", asAdmin())).as_array();
  ASSERT_EQ(listed.size(), 1u) << "no unwritten token is made or removed";
  EXPECT_EQ(listed[0].as_object()["name"].as_string(), "kept");
  EXPECT_EQ(send("GET", "/api/v1/security/my-ip", "", {{"X-API-Key", *key}}).status, 200);
  EXPECT_TRUE(auditEntries().empty());
}

}  // namespace
}  // namespace quorvane::testing
