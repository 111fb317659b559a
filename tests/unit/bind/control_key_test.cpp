/*
 * Checks that the text of an rndc key file yields a name, an algorithm and a decoded secret, and
 * that a control command which cannot be carried out fails cleanly. Bad key text, a refused
 * connection and an unsupported algorithm all report ErrorKind::Unavailable, so a caller has a
 * single kind to handle.
 */
#include <gtest/gtest.h>

#include "bind/control_channel.hpp"

namespace quorvane::bind {
namespace {

TEST(ControlKeyTest, ReadsTheKeyOfAnRndcKeyFile) {
  struct Case {
    std::string label, text;
    bool ok;
    std::string name, algorithm, secret;
  };
  // Expected secrets are in decoded form: the padded "YWI=" becomes the two bytes "ab". Failing
  // cases leave the last three fields empty, and the loop never reads them.
  const std::vector<Case> cases = {
      {"rndc-confgen's layout",
       "key \"rndc-key\" {\n\talgorithm hmac-sha256;\n\tsecret \"c2VjcmV0LWJ5dGVz\";\n};\n", true,
       "rndc-key", "hmac-sha256", "secret-bytes"},
      {"one line, padded secret", R"(key "k" { algorithm hmac-sha512 ; secret "YWI="; };)", true,
       "k", "hmac-sha512", "ab"},
      {"no secret", "key \"k\" { algorithm hmac-sha256; };", false},
      {"secret not base64", "key \"k\" { algorithm hmac-sha256; secret \"@@@\"; };", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    auto key = parseControlKey(c.text);
    // An ASSERT, because the lines below read either the error or the value and need the outcome
    // to be the expected one.
    ASSERT_EQ(key.has_value(), c.ok) << c.label;
    if (!c.ok) {
      EXPECT_EQ(key.error().kind, ErrorKind::Unavailable) << c.label;
      continue;
    }
    EXPECT_EQ(key->name, c.name) << c.label;
    EXPECT_EQ(key->algorithm, c.algorithm) << c.label;
    EXPECT_EQ(key->secret, c.secret) << c.label;
  }
}

TEST(ControlKeyTest, NothingListeningIsAChannelThatCannotBeUsed) {
  // Port 1 on loopback: refused at once, so the caller falls back to rndc.
  auto answered =
      controlCommand({"k", "hmac-sha256", "secret"}, "status", {.address = "127.0.0.1", .port = 1});
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().kind, ErrorKind::Unavailable);
  auto unsupported = controlCommand({"k", "hmac-md5", "secret"}, "status");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, ErrorKind::Unavailable);
}

}  // namespace
}  // namespace quorvane::bind
