/*
 * Checks bcrypt hashing and verification against two known hashes and against fresh ones.
 * verifyPassword is tried with different version prefixes, broken hashes, overlong passwords and
 * NUL bytes; hashPassword is checked for its output form and its limits. The two differ on length:
 * hashing refuses what verifying still accepts.
 */
#include "access/password.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::access {
namespace {

// Produced by python3's crypt module (libxcrypt), cost 10.
constexpr std::string_view kCorrectHorse2b =
    "$2b$10$LSLcOtXxLo2XOYgV6x6Cou8NemuE8U91oxfJt59NulxwbaxRTAdlC";
constexpr std::string_view kUmlaut2b =
    "$2b$10$BR428FHLKPLHg8iaVrFGCOLHRY07iWdD35yTB0rqfkE4.99GSW52q";

// Overwrites as many leading characters as prefix has, so prefix must be as long as the one it
// replaces, here four.
std::string withPrefix(std::string_view hash, std::string_view prefix) {
  return std::string(prefix) + std::string(hash.substr(prefix.size()));
}

TEST(Password, VerifiesKnownHashesInEveryBcryptVersion) {
  for (std::string_view prefix : {"$2a$", "$2b$", "$2y$"}) {
    SCOPED_TRACE(prefix);
    // For passwords under 256 bytes the three versions compute the same hash.
    EXPECT_TRUE(verifyPassword("correct horse", withPrefix(kCorrectHorse2b, prefix)));
    EXPECT_TRUE(verifyPassword("p\u00e4ssw\u00f6rd-72", withPrefix(kUmlaut2b, prefix)));
    EXPECT_FALSE(verifyPassword("correct horsf", withPrefix(kCorrectHorse2b, prefix)));
    EXPECT_FALSE(verifyPassword("", withPrefix(kCorrectHorse2b, prefix)));
  }
}

TEST(Password, RefusesHashesThatAreNotBcrypt) {
  std::string truncated(kCorrectHorse2b.substr(0, 59));
  std::string sha512 = "$6$saltsalt$" + std::string(86, 'a');
  std::string unknownVersion = withPrefix(kCorrectHorse2b, "$2x$");
  // substr(7) drops "$2b$10$", leaving salt and digest intact behind a cost above bcrypt's limit
  // of 31.
  std::string badCost = "$2b$99$" + std::string(kCorrectHorse2b.substr(7));
  for (const std::string& hash : {std::string(), truncated, sha512, unknownVersion, badCost,
                                  std::string(kCorrectHorse2b) + "x"}) {
    SCOPED_TRACE(hash);
    EXPECT_FALSE(verifyPassword("correct horse", hash));
  }
}

TEST(Password, HashesWithVersion2aAndCost10) {
  auto hash = hashPassword("a fine password");
  ASSERT_TRUE(hash) << hash.error().message;
  // 7 characters of version and cost, 22 of salt and 31 of digest.
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(hash->starts_with("$2a$10$"));
  EXPECT_TRUE(verifyPassword("a fine password", *hash));
  EXPECT_FALSE(verifyPassword("a fine passwore", *hash));
  auto again = hashPassword("a fine password");
  ASSERT_TRUE(again);
  EXPECT_NE(*hash, *again) << "every hash has its own salt";
}

TEST(Password, Takes72BytesAndRefusesMore) {
  std::string longest(72, 'x');
  auto hash = hashPassword(longest);
  ASSERT_TRUE(hash);
  EXPECT_TRUE(verifyPassword(longest, *hash));
  EXPECT_FALSE(hashPassword(std::string(73, 'x')));
  // bcrypt reads 72 bytes: a longer password matches on them, as with
  // hashes made by other bcrypt tools.
  EXPECT_TRUE(verifyPassword(std::string(73, 'x'), *hash));
  // The 72nd byte is y instead of x, so this differs within the part bcrypt reads.
  EXPECT_FALSE(verifyPassword(std::string(71, 'x') + std::string(2, 'y'), *hash));
}

TEST(Password, RefusesPasswordsWithNulBytes) {
  std::string withNul("secret\0tail", 11);
  EXPECT_FALSE(hashPassword(withNul));
  auto hash = hashPassword("secret12");
  ASSERT_TRUE(hash);
  // The bytes before the NUL equal the password, so reading the text as a C string would wrongly
  // match.
  EXPECT_FALSE(verifyPassword(std::string("secret12\0x", 10), *hash));
}

}  // namespace
}  // namespace quorvane::access
