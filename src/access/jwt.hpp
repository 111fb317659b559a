#pragma once
// JSON Web Tokens in compact form, HMAC only. Pure functions: the time a
// token is judged against is an argument.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::access {

enum class JwtAlgorithm { HS256, HS384, HS512 };

// A login token is valid for this long after it was issued.
inline constexpr std::chrono::seconds kLoginTokenLifetime{86400};

// base64url without padding, as the compact form uses it.
std::string base64UrlEncode(std::string_view bytes);
// Refuses padding, characters outside the alphabet and impossible lengths.
std::optional<std::string> base64UrlDecode(std::string_view text);

// Signs header and claims (JSON texts, taken as they are) into compact form.
Result<std::string> signCompact(std::string_view headerJson, std::string_view claimsJson,
                                JwtAlgorithm algorithm, std::string_view key);

// Ties login tokens to the admin password: a short keyed digest of the
// password hash, empty when there is no hash. A new password gives a new
// stamp, so every token issued before the change stops working.
std::string passwordStamp(std::string_view adminHash, std::string_view key);

// The login token of a user: header {"alg":"HS256","typ":"JWT"}, claims
// "exp", "iat" and "sub", with exp = iat + 24 hours, and "pwv" holding the
// password stamp when it is not empty.
Result<std::string> signLoginToken(std::string_view user, std::string_view key, SysNanos now,
                                   std::string_view stamp = {});

struct VerifiedToken {
  // The "sub" claim when it is a JSON string; absent otherwise.
  std::optional<std::string> subject;
  // The "pwv" claim when it is a JSON string; empty otherwise.
  std::string passwordStamp;
};

// Accepts a token signed with HS256, HS384 or HS512 under the key whose
// "exp" lies after now and whose "nbf" (when present) does not; no leeway.
// A token without "exp" would never expire and is refused. Every other
// algorithm, "none" included, is refused.
Result<VerifiedToken> verifyToken(std::string_view token, std::string_view key, SysNanos now);

}  // namespace quorvane::access
