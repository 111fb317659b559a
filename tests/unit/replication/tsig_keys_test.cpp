/*
 * Follows a TSIG key from generateKey through writeKeyFile and back through readKeyFile, and tests
 * the parser on its own with text it must accept or refuse.
 */
#include "replication/tsig_keys.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"

namespace quorvane::replication {
namespace {

TEST(TsigKeys, ParsesWhatTsigKeygenPrintsAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Escaped quotes are refused in both the name and the secret, and a statement without an
  // algorithm is no key.
  const Case cases[] = {
      {"key \"ns2\" {\n\talgorithm hmac-sha256;\n\tsecret \"K91FI82N+/=\";\n};\n", true},
      {"key \"n\\\"s\" {\n\talgorithm hmac-sha256;\n\tsecret \"abc=\";\n};\n", false},
      {"key \"ns2\" {\n\talgorithm hmac-sha256;\n\tsecret \"ab\\\"c\";\n};\n", false},
      {"key \"ns2\" {\n\talgorithm hmac sha256;\n\tsecret \"abc=\";\n};\n",
       true},  // read as one word
      {"key \"ns2\" {\n\tsecret \"abc=\";\n};\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseKeyStatement(c.text).has_value(), c.ok) << c.text;
}

TEST(TsigKeys, AGeneratedKeyIsWrittenPrivateAndReadBack) {
  auto key = generateKey("quorvane-ns2");
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(key->name, "quorvane-ns2");
  EXPECT_EQ(key->algorithm, "hmac-sha256");
  // The 32 bytes fill 11 groups of three, the last one padded, and 11 times 4 characters is 44.
  EXPECT_EQ(key->secret.size(), 44u);  // 32 bytes in base64

  testing::ScratchDir dir;
  auto file = keyFile(dir.path() / std::string(kKeyDirName), key->name);
  // An unknown user is no error: the file is still written, and with mode 0600.
  ASSERT_TRUE(writeKeyFile(file, *key, "no-such-user-here"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto read = readKeyFile(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->secret, key->secret);
  EXPECT_EQ(keyStatement(*read), testing::readText(file));
}

TEST(TsigKeys, TwoKeysDiffer) {
  // Both keys get the same name, so only the secret can tell them apart.
  auto a = generateKey("a");
  auto b = generateKey("a");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->secret, b->secret);
}

}  // namespace
}  // namespace quorvane::replication
