/*
 * Checks the API token store: creating keys, validating them, revoking, recording use, and
 * reloading from the JSON file. The fixture gives a Store a path in a scratch directory and a
 * clock that reads the member now, which tests move by hand. The caller gets the key from Create,
 * while the file holds its hash; naming, revoking and recording use work with the id that Validate
 * returns. Changes that cannot be written must not show in memory either. The second suite adds
 * scopes and expiry on the same fixture.
 */
#include "access/token_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "access/token_store_json.hpp"
#include "core/json.hpp"
#include "scratch_dir.hpp"

namespace quorvane::tokens {
namespace {

using ::testing::MatchesRegex;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TokenStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const {
    return dir.path() / "etc/quorvane-dns-manager/api-tokens.json";
  }
  std::unique_ptr<Store> open() {
    // The clock captures the fixture and reads now at the time of the call, so moving now affects
    // stores that are already open.
    auto store = Store::Open(file(), [this] { return now; });
    EXPECT_TRUE(store) << (store ? "" : store.error().message);
    return store ? std::move(*store) : nullptr;
  }
  testing::ScratchDir dir;
  // 120000000 ns is 0.12 s, which shows in the file as .12 with no trailing zeros.
  SysNanos now = SysNanos(std::chrono::seconds(1700000000) + std::chrono::nanoseconds(120000000));
};

TEST(HashToken, IsLowerCaseHexSHA256) {
  // The standard SHA-256 test vector for "abc".
  EXPECT_EQ(hashToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(TokenStoreTest, CreateValidateAndReloadFromTheFile) {
  auto store = open();
  auto key = store->Create("deploy bot");
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_THAT(*key, MatchesRegex("[0-9a-f]{64}"));
  auto id = store->Validate(*key);
  ASSERT_TRUE(id);
  EXPECT_THAT(*id, MatchesRegex("[0-9a-f]{16}"));
  EXPECT_EQ(store->Name(*id), "deploy bot");

  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(file().parent_path().c_str(), &st), 0);
  // The store makes the directory itself; 0022 are the write bits for group and others, which must
  // be off.
  EXPECT_EQ(st.st_mode & 0022, 0u);
  std::string text = readText(file());
  EXPECT_EQ(text.find(*key), std::string::npos) << "the key itself is never stored";
  EXPECT_NE(text.find(hashToken(*key)), std::string::npos);
  EXPECT_NE(text.find("\"created_at\": \"2023-11-14T22:13:20.12Z\""), std::string::npos) << text;
  // last_used is left out until a first use.
  EXPECT_EQ(text.find("last_used"), std::string::npos);
  EXPECT_NE(text.back(), '\n');

  auto reopened = open();
  EXPECT_EQ(reopened->Validate(*key), id);
  ASSERT_EQ(reopened->List().size(), 1u);
  // The fraction of a second survives the trip through the file.
  EXPECT_EQ(reopened->List()[0].createdAt->instant, now);
}

TEST_F(TokenStoreTest, OnlyTheExactKeyMatches) {
  auto store = open();
  auto key = store->Create("ci");
  ASSERT_TRUE(key);
  std::string upper = *key;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // The stored hash is among the refused texts: reading the file must not yield a working key.
  for (const std::string& other :
       {upper, key->substr(0, 63), *key + "0", std::string(), hashToken(*key)}) {
    EXPECT_FALSE(store->Validate(other)) << other;
  }
}

TEST_F(TokenStoreTest, RevokeRemovesOnlyThatToken) {
  auto store = open();
  // Names need not be unique, so the id decides which token is revoked.
  auto first = store->Create("twin");
  auto second = store->Create("twin");
  ASSERT_TRUE(first && second);
  auto firstId = *store->Validate(*first);
  ASSERT_TRUE(store->Revoke(firstId));
  EXPECT_FALSE(store->Validate(*first));
  EXPECT_TRUE(store->Validate(*second));
  EXPECT_EQ(store->Name(firstId), "");
  auto missing = store->Revoke(firstId);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "token not found");
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);

  ASSERT_TRUE(store->Revoke(*store->Validate(*second)));
  EXPECT_TRUE(store->List().empty());
  EXPECT_EQ(readText(file()), "[]");
}

TEST_F(TokenStoreTest, RecordUsageStampsLastUsed) {
  auto store = open();
  auto key = store->Create("");
  ASSERT_TRUE(key);
  auto id = *store->Validate(*key);
  EXPECT_FALSE(store->List()[0].lastUsed);
  now += std::chrono::seconds(5);
  store->RecordUsage(id);
  ASSERT_TRUE(store->List()[0].lastUsed);
  EXPECT_EQ(store->List()[0].lastUsed->instant, now);
  EXPECT_NE(readText(file()).find("\"last_used\": \"2023-11-14T22:13:25.12Z\""), std::string::npos);
  // The encoded listing must leave the hash out.
  EXPECT_EQ(encodeInfos(store->List()).find("hash"), std::string::npos);
}

TEST_F(TokenStoreTest, ConcurrentUsageLeavesAWholeFile) {
  auto store = open();
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(*store->Validate(*store->Create("t")));
  std::vector<std::thread> threads;
  // 16 threads over 4 ids give four uses per token. i is captured by value because the loop goes
  // on changing it.
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] { store->RecordUsage(ids[i % ids.size()]); });
  }
  for (auto& t : threads) t.join();
  // Had two writes mixed, the text might not parse; had one undone another's update, a token could
  // lack lastUsed.
  auto decoded = decodeTokens(readText(file()));
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded->size(), 4u);
  for (const auto& token : *decoded) EXPECT_TRUE(token.lastUsed) << token.id;
}

TEST_F(TokenStoreTest, MissingFileIsEmptyAndBadFilesFailToOpen) {
  EXPECT_TRUE(open()->List().empty());
  std::filesystem::create_directories(file().parent_path());
  for (std::string_view bad : {"{", "{}", R"([{"id": 5}])", R"([{"created_at": "yesterday"}])"}) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Open reads it.
    std::ofstream(file()) << bad;
    EXPECT_FALSE(Store::Open(file())) << bad;
  }
  // A file not written by the store: compact, with an unknown member and without last_used. The
  // key "k" validates by its hash, so it need not have the 64 digits of a created key.
  std::ofstream(file()) << R"([{"id":"0011223344556677","name":"old","hash":")" + hashToken("k") +
                               R"(","created_at":"2024-01-02T03:04:05Z","extra":1}])";
  auto store = Store::Open(file());
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->Validate("k"), "0011223344556677");
}

TEST_F(TokenStoreTest, AFailedWriteLeavesTheTokensAsTheyWere) {
  auto store = open();
  auto kept = store->Create("kept");
  ASSERT_TRUE(kept);
  auto keptId = *store->Validate(*kept);
  std::string before = readText(file());
  // A directory in the file's place: the replacing rename fails.
  std::filesystem::rename(file(), file().string() + ".aside");
  std::filesystem::create_directory(file());

  auto created = store->Create("lost");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, ErrorKind::Internal);
  ASSERT_EQ(store->List().size(), 1u) << "a key the file does not hold never works";
  auto revoked = store->Revoke(keptId);
  ASSERT_FALSE(revoked);
  EXPECT_EQ(revoked.error().kind, ErrorKind::Internal);
  EXPECT_EQ(store->Validate(*kept), keptId) << "a revocation the file does not hold is not made";
  now += std::chrono::seconds(5);
  // The call's result is not looked at; the failed write shows in lastUsed staying unset.
  store->RecordUsage(keptId);
  EXPECT_FALSE(store->List()[0].lastUsed);

  std::filesystem::remove(file());
  std::filesystem::rename(file().string() + ".aside", file());
  EXPECT_EQ(readText(file()), before);
}

}  // namespace
}  // namespace quorvane::tokens

namespace quorvane::tokens {
namespace {

// Gives these tests a suite name of their own; the fixture's members and helpers are inherited
// unchanged.
class ScopedTokenStoreTest : public TokenStoreTest {};

TEST_F(ScopedTokenStoreTest, ScopeAndExpiryPersistAndExpiryEndsTheKey) {
  auto store = open();
  TokenScope scope{.zones = {"example.com"},
                   .recordTypes = {"TXT"},
                   .recordNames = {},
                   .access = ScopeAccess::Records};
  Timestamp expires{now + std::chrono::hours(1), {}};
  auto made = store->Create("acme", TokenLimits{scope, expires});
  ASSERT_TRUE(made) << made.error().message;
  // A second store on the same file, so scope and expiry must have been saved and read back.
  auto reopened = open();
  auto valid = reopened->Check(made->key);
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->id, made->id);
  ASSERT_TRUE(valid->scope);
  EXPECT_EQ(*valid->scope, scope);
  EXPECT_EQ(formatRFC3339(reopened->List()[0].expiresAt), formatRFC3339(expires));

  now += std::chrono::hours(1);
  // now equals the expiry exactly, and the key is already refused: the end is exclusive.
  EXPECT_FALSE(reopened->Check(made->key));
  EXPECT_FALSE(reopened->Validate(made->key));

  // An admin token carries no scope; a key dead on arrival is refused.
  auto admin = reopened->Create("admin", TokenLimits{});
  ASSERT_TRUE(admin);
  EXPECT_EQ(reopened->Check(admin->key)->scope, nullptr);
  auto dead = reopened->Create("late", TokenLimits{std::nullopt, Timestamp{now, {}}});
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace quorvane::tokens
