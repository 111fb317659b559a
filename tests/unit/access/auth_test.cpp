#include "access/auth.hpp"

#include <gtest/gtest.h>

#include "access/jwt.hpp"
#include "access/token_store.hpp"
#include "scratch_dir.hpp"

namespace quorvane::access {
namespace {

using std::chrono::seconds;

const SysNanos kNow = SysNanos(seconds(1700000000));
constexpr std::string_view kSigningKey = "signing-key";
constexpr std::string_view kLegacyKey = "legacy-key-0123";

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tokens::Store::Open(dir.path() / "api-tokens.json");
    ASSERT_TRUE(opened);
    store = std::move(*opened);
    namedKey = *store->Create("deploy");
    unnamedKey = *store->Create("");
  }
  std::string bearer(std::string_view claims, std::string_view key = kSigningKey) {
    return "Bearer " +
           *signCompact(R"({"alg":"HS256","typ":"JWT"})", claims, JwtAlgorithm::HS256, key);
  }
  auto run(std::string_view apiKey, std::string_view authorization,
           std::string_view legacy = kLegacyKey) {
    AuthKeys keys{std::string(legacy), std::string(kSigningKey)};
    return authenticate({apiKey, authorization}, *store, keys, kNow);
  }

  testing::ScratchDir dir;
  std::unique_ptr<tokens::Store> store;
  std::string namedKey, unnamedKey;
};

TEST_F(AuthTest, DecisionTable) {
  const std::string login = bearer(R"({"sub":"admin","exp":1700086400})");
  const std::string expired = bearer(R"({"sub":"admin","exp":1699999999})");
  const std::string numberSub = bearer(R"({"sub":42,"exp":1700086400})");
  const std::string emptySub = bearer(R"({"sub":"","exp":1700086400})");
  const std::string noExpiry = bearer(R"({"sub":"admin"})");
  const std::string otherPassword = bearer(R"({"sub":"admin","exp":1700086400,"pwv":"older"})");
  const std::string otherKey = bearer(R"({"sub":"admin"})", "another-key");
  const std::string token = login.substr(7);
  struct Case {
    std::string name, apiKey, authorization, legacy;
    std::optional<std::string> user;  // accepted with this audit user
    std::string_view code;            // or refused with this code
  };
  const std::string L(kLegacyKey);
  const std::vector<Case> cases = {
      {"named API token", namedKey, "", L, "token:deploy", ""},
      {"legacy key", L, "", L, "token:legacy", ""},
      {"legacy key off", L, "", "", {}, "INVALID_API_KEY"},
      {"legacy key prefix", L.substr(0, 5), "", L, {}, "INVALID_API_KEY"},
      {"unknown key", "nope", "", L, {}, "INVALID_API_KEY"},
      {"bad key beats a good bearer", "nope", login, L, {}, "INVALID_API_KEY"},
      {"empty key counts as absent", "", login, L, "admin", ""},
      {"nothing", "", "", L, {}, "AUTH_REQUIRED"},
      {"lower-case scheme", "", "bearer " + token, L, {}, "AUTH_REQUIRED"},
      {"no blank", "", "Bearer" + token, L, {}, "AUTH_REQUIRED"},
      {"basic", "", "Basic YWRtaW46eA==", L, {}, "AUTH_REQUIRED"},
      {"two blanks", "", "Bearer  " + token, L, {}, "INVALID_TOKEN"},
      {"trailing blank", "", login + " ", L, {}, "INVALID_TOKEN"},
      {"expired", "", expired, L, {}, "INVALID_TOKEN"},
      {"other signing key", "", otherKey, L, {}, "INVALID_TOKEN"},
      {"sub a number", "", numberSub, L, std::nullopt, ""},
      {"sub empty", "", emptySub, L, std::nullopt, ""},
      {"bearer with nothing", "", "Bearer ", L, {}, "INVALID_TOKEN"},
      {"no expiry", "", noExpiry, L, {}, "INVALID_TOKEN"},
      {"issued under another password", "", otherPassword, L, {}, "INVALID_TOKEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run(c.apiKey, c.authorization, c.legacy);
    if (!c.code.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(result) << result.error().code;
    EXPECT_EQ(result->auditUser, c.user);
  }
}

TEST_F(AuthTest, AnAPITokenNamesItsIdWhenUnnamedAndAsksForItsUseToBeRecorded) {
  auto result = run(unnamedKey, "");
  ASSERT_TRUE(result);
  auto id = store->Validate(unnamedKey);
  EXPECT_EQ(result->auditUser, "token:" + *id);
  EXPECT_EQ(result->auditUser->size(), 6u + 16u);
  EXPECT_EQ(result->usedTokenId, id);
  EXPECT_FALSE(store->List()[1].lastUsed) << "recording is the caller's job";
  EXPECT_FALSE(run(std::string(kLegacyKey), "")->usedTokenId);
}

TEST_F(AuthTest, ErrorTextsGoWithTheirCodes) {
  EXPECT_EQ(run("nope", "").error().error, "invalid API key");
  EXPECT_EQ(run("", "").error().error, "authentication required");
  EXPECT_EQ(run("", "Bearer x").error().error, "invalid or expired token");
}

}  // namespace
}  // namespace quorvane::access
