/*
 * Decides whether a request's credentials are accepted and which name goes to the audit log. An
 * API key is tried as a stored token and then as the legacy key; without one, a bearer login token
 * is needed. Recording a token's use is left to the caller, through usedTokenId.
 */
#include "access/auth.hpp"

#include <openssl/crypto.h>

#include "access/jwt.hpp"

namespace quorvane::access {
namespace {

constexpr std::string_view kBearerPrefix = "Bearer ";

bool matchesLegacyKey(std::string_view presented, std::string_view legacy) {
  // An empty legacy key must never match. Equal lengths are required because CRYPTO_memcmp reads
  // that many bytes from both sides, in time independent of their content.
  if (legacy.empty() || presented.size() != legacy.size()) return false;
  return CRYPTO_memcmp(presented.data(), legacy.data(), legacy.size()) == 0;
}

std::expected<AuthAccepted, AuthRejected> byAPIKey(std::string_view key,
                                                   const TokenValidator& tokens,
                                                   const AuthKeys& keys) {
  if (auto valid = tokens.Check(key)) {
    std::string name = tokens.Name(valid->id);
    // A token without a name is logged by id, such as "token:7".
    return AuthAccepted{"token:" + (name.empty() ? valid->id : name), valid->id,
                        std::move(valid->scope)};
  }
  if (matchesLegacyKey(key, keys.legacyKey)) return AuthAccepted{"token:legacy", std::nullopt};
  return std::unexpected(kInvalidAPIKey);
}

}  // namespace

std::expected<AuthAccepted, AuthRejected> authenticate(const AuthCredentials& credentials,
                                                       const TokenValidator& tokens,
                                                       const AuthKeys& keys, SysNanos now,
                                                       std::string_view passwordStamp) {
  // The key header, when given, decides alone.
  if (!credentials.apiKey.empty()) return byAPIKey(credentials.apiKey, tokens, keys);
  if (!credentials.authorization.starts_with(kBearerPrefix)) {
    return std::unexpected(kAuthRequired);
  }
  auto verified =
      verifyToken(credentials.authorization.substr(kBearerPrefix.size()), keys.signingKey, now);
  if (!verified || verified->passwordStamp != passwordStamp) return std::unexpected(kInvalidToken);
  AuthAccepted accepted;
  // A token without a subject is still accepted, with no audit name.
  if (verified->subject && !verified->subject->empty()) accepted.auditUser = verified->subject;
  return accepted;
}

}  // namespace quorvane::access
