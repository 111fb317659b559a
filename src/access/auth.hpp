#pragma once
// The authentication decision for API requests: an API token or the legacy
// key in X-API-Key, otherwise a bearer login token. Pure apart from the
// token validator it consults.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/time_format.hpp"
#include "core/token_scope.hpp"

namespace quorvane::access {

// A live key: its token and what the token may touch (null: everything).
struct ValidKey {
  std::string id;
  std::shared_ptr<const TokenScope> scope;
};

// What authentication needs of the API token store.
class TokenValidator {
 public:
  virtual ~TokenValidator() = default;
  // The id of the live token with this key, or nothing.
  virtual std::optional<std::string> Validate(std::string_view key) const = 0;
  // The id and scope in one look, so a scope is never read from another token.
  virtual std::optional<ValidKey> Check(std::string_view key) const {
    auto id = Validate(key);
    if (!id) return std::nullopt;
    return ValidKey{std::move(*id), nullptr};
  }
  // The token's name, or empty text when no token has the id.
  virtual std::string Name(std::string_view id) const = 0;
  // Stamps the token's last use; failures are not reported.
  virtual void RecordUsage(std::string_view id) = 0;
};

// Fixed for the life of the service: changing them needs a restart.
struct AuthKeys {
  std::string legacyKey;   // empty: no legacy key
  std::string signingKey;  // login token key, never empty
};

struct AuthCredentials {
  std::string_view apiKey;         // X-API-Key; empty counts as absent
  std::string_view authorization;  // Authorization; empty counts as absent
};

struct AuthAccepted {
  std::optional<std::string> auditUser;
  // An API token whose use must be recorded.
  std::optional<std::string> usedTokenId;
  // A scoped API token's scope; null for everything else.
  std::shared_ptr<const TokenScope> scope;
};

struct AuthRejected {
  std::string_view error;
  std::string_view code;
};

inline constexpr AuthRejected kInvalidAPIKey{"invalid API key", "INVALID_API_KEY"};
inline constexpr AuthRejected kAuthRequired{"authentication required", "AUTH_REQUIRED"};
inline constexpr AuthRejected kInvalidToken{"invalid or expired token", "INVALID_TOKEN"};

// passwordStamp: the stamp of the current admin password (passwordStamp in
// jwt.hpp); a login token must carry the same one.
std::expected<AuthAccepted, AuthRejected> authenticate(const AuthCredentials& credentials,
                                                       const TokenValidator& tokens,
                                                       const AuthKeys& keys, SysNanos now,
                                                       std::string_view passwordStamp = {});

}  // namespace quorvane::access
