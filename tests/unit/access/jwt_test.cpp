/*
 * Checks the signing and verification of compact HMAC tokens against a fixed key and a fixed time,
 * so results do not depend on the clock. Tokens come from signLoginToken or, where a test needs
 * odd headers or claims, from signCompact by way of signedWith; verifyToken then judges them. The
 * verification rules sit in one table of named tokens, built at run time because the signatures
 * have to be computed.
 */
#include "access/jwt.hpp"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "core/json.hpp"

namespace quorvane::access {
namespace {

using std::chrono::seconds;

constexpr std::string_view kKey = "s3cret";
const SysNanos kNow = SysNanos(seconds(1700000000));

std::string b64(std::string_view text) {
  return base64UrlEncode(text);
}

// Signs with alg but writes algName into the header, so a test can make the two disagree. The
// claims go in as raw text and may be invalid JSON.
std::string signedWith(JwtAlgorithm alg, std::string_view algName, std::string_view claims,
                       std::string_view key = kKey) {
  std::string header = R"({"alg":")" + std::string(algName) + R"(","typ":"JWT"})";
  auto token = signCompact(header, claims, alg, key);
  EXPECT_TRUE(token);
  return *token;
}

TEST(Jwt, MatchesAnIndependentlyComputedToken) {
  // Computed with python3's hmac and base64 modules.
  constexpr std::string_view kExpected =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
      "eyJleHAiOjE3MDAwODY0MDAsImlhdCI6MTcwMDAwMDAwMCwic3ViIjoiYWRtaW4ifQ."
      "1YG0ZM5G1qUNX2ywLZXjC3MXkxYMur-p2xxVeUcR7zY";
  // The time has a sub-second part, so the exact match also pins how it is turned into whole
  // seconds.
  auto token = signLoginToken("admin", kKey, kNow + std::chrono::milliseconds(999));
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, kExpected);
}

TEST(Jwt, LoginTokenHoldsExactlySubIatExp) {
  auto token = signLoginToken("ops<&>", kKey, kNow);
  ASSERT_TRUE(token);
  auto claimsPart = token->substr(token->find('.') + 1);
  claimsPart = claimsPart.substr(0, claimsPart.find('.'));
  auto claims = json::parse(*base64UrlDecode(claimsPart));
  ASSERT_TRUE(claims);
  const auto& object = claims->get_object();
  // With no password stamp passed, the token must not carry a fourth claim.
  EXPECT_EQ(object.size(), 3u);
  EXPECT_EQ(object.at("sub").as_string(), "ops<&>");
  EXPECT_EQ(object.at("iat").as_int64(), 1700000000);
  EXPECT_EQ(object.at("exp").as_int64() - object.at("iat").as_int64(), 86400);
  auto verified = verifyToken(*token, kKey, kNow);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->subject, "ops<&>");
}

TEST(Jwt, Base64UrlRoundTripAndRefusals) {
  // Lengths 0 to 5 reach each remainder modulo 3, where the unpadded text ends differently.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "\xff\xfe\x00?>", "fooba"}) {
    EXPECT_EQ(base64UrlDecode(b64(text)), std::string(text));
  }
  // Bytes fb ff split into the six-bit values 62, 63 and 60, which the URL alphabet writes as -, _
  // and 8; plain base64 would use + and / for the first two.
  EXPECT_EQ(b64("\xfb\xff"), "-_8");
  // Refused are padding, the two plain base64 characters, a lone character, whose six bits cannot
  // fill a byte, and a blank.
  for (std::string_view bad : {"Zm9v=", "Zm9v+", "Zm9v/", "Z", "Zm 9v"}) {
    EXPECT_FALSE(base64UrlDecode(bad)) << bad;
  }
}

struct VerifyCase {
  std::string name;
  std::string token;
  bool accepted;
  // Expected subject of an accepted token. It stays nullopt where sub is absent or not a string,
  // and is not looked at for refused tokens.
  std::optional<std::string> subject = std::nullopt;
};

std::vector<VerifyCase> verifyCases() {
  const std::string claims = R"({"sub":"admin","exp":1700000060})";
  std::string good = signedWith(JwtAlgorithm::HS256, "HS256", claims);
  std::string goodHeader = good.substr(0, good.find('.'));
  std::string goodClaims = good.substr(0, good.rfind('.'));
  // Keeps the good header and signature and swaps the claims in between; rfind leaves the dot on
  // the signature.
  std::string tamperedClaims =
      goodHeader + "." + b64(R"({"sub":"root","exp":1700000060})") + good.substr(good.rfind('.'));
  // Ends in a dot, which makes three parts with an empty signature. The case that adds a signature
  // therefore skips the dot of the one it borrows.
  std::string noneToken = b64(R"({"alg":"none","typ":"JWT"})") + "." + b64(claims) + ".";
  // exp is exclusive and nbf inclusive: at 1700000000 a token with that exp is refused, and one
  // with that nbf is accepted. An exp of 400000000000 is beyond the roughly 9.2e9 seconds that
  // 64-bit nanoseconds hold, so it must be compared without overflowing.
  return {
      {"hs256", good, true, "admin"},
      {"hs384", signedWith(JwtAlgorithm::HS384, "HS384", claims), true, "admin"},
      {"hs512", signedWith(JwtAlgorithm::HS512, "HS512", claims), true, "admin"},
      {"wrong key", signedWith(JwtAlgorithm::HS512, "HS512", claims, "other"), false},
      {"alg none", noneToken, false},
      {"alg none with signature", noneToken + good.substr(good.rfind('.') + 1), false},
      {"alg RS256 with an HMAC signature", signedWith(JwtAlgorithm::HS256, "RS256", claims), false},
      {"header says HS512, signed HS256", signedWith(JwtAlgorithm::HS256, "HS512", claims), false},
      {"alg lower case", signedWith(JwtAlgorithm::HS256, "hs256", claims), false},
      {"tampered claims", tamperedClaims, false},
      {"exp one second in the past",
       signedWith(JwtAlgorithm::HS256, "HS256", R"({"sub":"a","exp":1699999999})"), false},
      {"exp equal to now", signedWith(JwtAlgorithm::HS256, "HS256", R"({"exp":1700000000})"),
       false},
      {"exp one second ahead", signedWith(JwtAlgorithm::HS256, "HS256", R"({"exp":1700000001})"),
       true},
      {"exp as text", signedWith(JwtAlgorithm::HS256, "HS256", R"({"exp":"1800000000"})"), false},
      {"exp huge", signedWith(JwtAlgorithm::HS256, "HS256", R"({"exp":1e300})"), false},
      {"nbf in the future", signedWith(JwtAlgorithm::HS256, "HS256", R"({"nbf":1700000001})"),
       false},
      {"nbf centuries ahead", signedWith(JwtAlgorithm::HS256, "HS256", R"({"nbf":20000000000})"),
       false},
      {"exp millennia ahead", signedWith(JwtAlgorithm::HS256, "HS256", R"({"exp":400000000000})"),
       true},
      {"nbf now",
       signedWith(JwtAlgorithm::HS256, "HS256", R"({"nbf":1700000000,"exp":1700000060})"), true},
      // A token without exp would never expire.
      {"no exp is refused", signedWith(JwtAlgorithm::HS256, "HS256", R"({"sub":"forever"})"),
       false},
      {"iat in the future is ignored",
       signedWith(JwtAlgorithm::HS256, "HS256", R"({"iat":1900000000,"exp":1700000060})"), true},
      {"sub a number", signedWith(JwtAlgorithm::HS256, "HS256", R"({"sub":42,"exp":1700000060})"),
       true},
      {"claims not an object", signedWith(JwtAlgorithm::HS256, "HS256", R"(["sub"])"), false},
      {"claims not JSON", signedWith(JwtAlgorithm::HS256, "HS256", "{"), false},
      {"two parts", goodClaims, false},
      {"four parts", good + ".x", false},
      {"padding in signature", good + "=", false},
      {"leading blank", " " + good, false},
      {"empty", "", false},
  };
}

TEST(Jwt, VerifyTable) {
  for (const auto& c : verifyCases()) {
    SCOPED_TRACE(c.name);
    auto result = verifyToken(c.token, kKey, kNow);
    ASSERT_EQ(result.has_value(), c.accepted) << (result ? "" : result.error().message);
    if (result) {
      EXPECT_EQ(result->subject, c.subject);
    }
  }
}

TEST(Jwt, LoginTokensCarryTheStampOfThePasswordTheyWereIssuedUnder) {
  // The stamp depends on both the stored hash and the key; an empty hash gives an empty stamp.
  std::string stamp = passwordStamp("$2a$10$first-hash", kKey);
  EXPECT_FALSE(stamp.empty());
  EXPECT_NE(stamp, passwordStamp("$2a$10$second-hash", kKey));
  EXPECT_NE(stamp, passwordStamp("$2a$10$first-hash", "other key"));
  EXPECT_EQ(passwordStamp("", kKey), "");
  auto token = signLoginToken("admin", kKey, kNow, stamp);
  ASSERT_TRUE(token);
  auto verified = verifyToken(*token, kKey, kNow);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->passwordStamp, stamp);
}

TEST(Jwt, RefusesEmptyKeys) {
  // signCompact itself signs with an empty key, since signedWith expects a token here, so
  // signLoginToken has to refuse such a key on its own.
  auto token = signedWith(JwtAlgorithm::HS256, "HS256", R"({"sub":"a"})", "");
  EXPECT_FALSE(verifyToken(token, "", kNow));
  EXPECT_FALSE(signLoginToken("admin", "", kNow));
}

}  // namespace
}  // namespace quorvane::access
