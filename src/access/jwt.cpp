/*
 * Signs and verifies compact JSON Web Tokens with HMAC keys. Signing encodes header and claims as
 * base64url, joins them with a dot and appends the HMAC of that text; signLoginToken builds the
 * claims for a login and goes through signCompact. Verification runs the other way: split, read
 * the algorithm from the header, check the signature, and only then decode the claims and test
 * their times. The functions share no state, and the caller passes in the key and the current
 * time. Failures come back as errors that name the failing part.
 */
#include "access/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <boost/json/object.hpp>
#include <cmath>
#include <limits>

#include "core/json.hpp"

namespace quorvane::access {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

const EVP_MD* digestOf(JwtAlgorithm algorithm) {
  switch (algorithm) {
    case JwtAlgorithm::HS256: return EVP_sha256();
    case JwtAlgorithm::HS384: return EVP_sha384();
    case JwtAlgorithm::HS512: return EVP_sha512();
  }
  return nullptr;
}

// Names match exactly, case included. Anything else, "none" and the public-key algorithms among
// them, gives nullopt, which verifyToken refuses.
std::optional<JwtAlgorithm> hmacAlgorithmNamed(std::string_view name) {
  if (name == "HS256") return JwtAlgorithm::HS256;
  if (name == "HS384") return JwtAlgorithm::HS384;
  if (name == "HS512") return JwtAlgorithm::HS512;
  return std::nullopt;
}

Result<std::string> hmac(JwtAlgorithm algorithm, std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  // HMAC() takes a non-null key pointer even for an empty key.
  static const unsigned char kEmpty = 0;
  const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
  if (HMAC(digestOf(algorithm), keyBytes, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
           &length) == nullptr) {
    return fail("computing the HMAC failed");
  }
  // out has room for the longest digest; length is what was written: 32 bytes for HS256, 48 for
  // HS384, 64 for HS512.
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// what names the part in each error, so a caller can tell a bad header from bad claims.
Result<boost::json::object> decodeObjectPart(std::string_view part, std::string_view what) {
  auto bytes = base64UrlDecode(part);
  if (!bytes) return fail(std::string(what) + " is not base64url");
  auto value = json::parse(*bytes);
  if (!value) return failWrapped(what, value.error());
  if (!value->is_object()) return fail(std::string(what) + " is not a JSON object");
  return std::move(value->get_object());
}

// A NumericDate claim in whole seconds (fractions cut off). Absent is fine;
// present, it must be a representable number.
Result<std::optional<std::int64_t>> numericDate(const boost::json::object& claims,
                                                std::string_view name) {
  const auto* value = claims.if_contains(name);
  if (value == nullptr) return std::nullopt;
  double seconds = 0;
  if (value->is_int64()) {
    seconds = static_cast<double>(value->get_int64());
  } else if (value->is_uint64()) {
    seconds = static_cast<double>(value->get_uint64());
  } else if (value->is_double()) {
    seconds = value->get_double();
  } else {
    return fail(std::string(name) + " is not a number");
  }
  constexpr double kLimit = 1e15;  // far beyond any date a clock can reach
  // The bound also keeps the cast below defined: int64 ends near 9.2e18, and a double claim can be
  // far larger.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit) {
    return fail(std::string(name) + " is out of range");
  }
  // Truncates towards zero: 1.9 becomes 1 and -1.9 becomes -1.
  return static_cast<std::int64_t>(std::trunc(seconds));
}

// A malformed exp or nbf fails the token before any comparison. exp is required, nbf optional.
// With exp = 100 the token passes at 99.9, which floors to 99, and has expired at 100; with nbf =
// 100 it is accepted from 100 on.
Result<void> checkTimes(const boost::json::object& claims, SysNanos now) {
  auto exp = numericDate(claims, "exp");
  if (!exp) return std::unexpected(exp.error());
  auto nbf = numericDate(claims, "nbf");
  if (!nbf) return std::unexpected(nbf.error());
  // Compared in whole seconds: a far-off claim in nanoseconds would overflow.
  std::int64_t nowSeconds =
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  if (!*exp) return fail("token has no expiry");
  if (!(nowSeconds < **exp)) return fail("token has expired");
  if (*nbf && nowSeconds < **nbf) return fail("token is not valid yet");
  return {};
}

}  // namespace

// Writes no "=" padding, so n bytes give 4n/3 characters, rounded up: 1 byte gives 2, 2 give 3, 3
// give 4.
std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned triple = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(triple >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The lone byte is placed at the top of the 24-bit group, and the missing low bits become
    // zero. "A" (0x41) splits into 010000 and 010000, both index 16, giving "QQ".
    unsigned v = byteAt(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    unsigned v = (byteAt(i) << 16) | (byteAt(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  // One character left over carries 6 bits, too few for a byte, so no encoder produces this
  // length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int index = alphabetIndex(c);
    if (index < 0) return std::nullopt;
    // Older bits may shift out at the top without harm: at most 6 are pending before a character
    // is added. For "QQ" the buffer is 16 * 64 + 16 = 1040 with 12 bits; 1040 >> 4 = 65, "A", and
    // 4 bits stay unused.
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// headerJson is not inspected: its "alg" must name the same algorithm as the argument, or
// verifyToken computes a different HMAC and refuses the token.
Result<std::string> signCompact(std::string_view headerJson, std::string_view claimsJson,
                                JwtAlgorithm algorithm, std::string_view key) {
  std::string input = base64UrlEncode(headerJson) + "." + base64UrlEncode(claimsJson);
  auto signature = hmac(algorithm, key, input);
  if (!signature) return std::unexpected(signature.error());
  return input + "." + base64UrlEncode(*signature);
}

// Changes whenever the password hash or the key changes, without revealing the hash. An empty hash
// gives an empty stamp, which signLoginToken leaves out of the token. The colon in the label
// cannot occur in base64url, so this input never equals the text signed for a token.
std::string passwordStamp(std::string_view adminHash, std::string_view key) {
  if (adminHash.empty()) return {};
  auto digest = hmac(JwtAlgorithm::HS256, key, "admin-password:" + std::string(adminHash));
  // Eleven characters, so it cannot equal a real stamp of 22.
  if (!digest) return "unavailable";
  // The full digest encodes to 43 characters; the first 22 keep 132 of its 256 bits.
  return base64UrlEncode(*digest).substr(0, 22);
}

Result<std::string> signLoginToken(std::string_view user, std::string_view key, SysNanos now,
                                   std::string_view stamp) {
  if (key.empty()) return fail("the signing key is empty");
  auto issued = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  boost::json::object claims;
  // Added to whole seconds since the epoch, so the lifetime has to be counted in seconds.
  claims["exp"] = issued + kLoginTokenLifetime.count();
  claims["iat"] = issued;
  if (!stamp.empty()) claims["pwv"] = stamp;
  claims["sub"] = user;
  return signCompact(R"({"alg":"HS256","typ":"JWT"})", json::serialize(claims), JwtAlgorithm::HS256,
                     key);
}

// The result holds the stamp as the token carries it; comparing it with the current passwordStamp
// is left to the caller.
Result<VerifiedToken> verifyToken(std::string_view token, std::string_view key, SysNanos now) {
  // Under an empty key anyone could sign.
  if (key.empty()) return fail("the signing key is empty");
  size_t first = token.find('.');
  // Without a first dot, second becomes npos as well, so a single test covers both missing dots.
  // The test after it refuses a third dot.
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return fail("token does not have three parts");
  }
  auto header = decodeObjectPart(token.substr(0, first), "token header");
  if (!header) return std::unexpected(header.error());
  const auto* alg = header->if_contains("alg");
  auto algorithm = alg && alg->is_string() ? hmacAlgorithmNamed(alg->get_string()) : std::nullopt;
  if (!algorithm) return fail("token algorithm is not accepted");

  auto signature = base64UrlDecode(token.substr(second + 1));
  if (!signature) return fail("token signature is not base64url");
  // Computed over the token's own text, dot included, not over re-encoded JSON, which could differ
  // in spacing or key order.
  auto expected = hmac(*algorithm, key, token.substr(0, second));
  if (!expected) return std::unexpected(expected.error());
  // CRYPTO_memcmp reads expected->size() bytes from both sides, so the lengths must match first.
  // Its running time does not depend on where the bytes differ.
  if (signature->size() != expected->size() ||
      CRYPTO_memcmp(signature->data(), expected->data(), expected->size()) != 0) {
    return fail("token signature does not verify");
  }

  // For "aa.bbb.cc" first is 2 and second is 6, so the claims are 6 - 2 - 1 = 3 characters from
  // index 3.
  auto claims = decodeObjectPart(token.substr(first + 1, second - first - 1), "token claims");
  if (!claims) return std::unexpected(claims.error());
  if (auto times = checkTimes(*claims, now); !times) return std::unexpected(times.error());
  VerifiedToken verified;
  // A missing or non-string "sub" is no error here, and "pwv" is treated alike; the field just
  // stays as constructed.
  if (const auto* sub = claims->if_contains("sub"); sub && sub->is_string()) {
    verified.subject = std::string(sub->get_string());
  }
  if (const auto* stamp = claims->if_contains("pwv"); stamp && stamp->is_string()) {
    verified.passwordStamp = std::string(stamp->get_string());
  }
  return verified;
}

}  // namespace quorvane::access
