#pragma once
// API tokens: random keys shown once, only their SHA-256 digests kept, in
// memory and mirrored to one JSON file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/auth.hpp"
#include "core/error.hpp"
#include "core/time_format.hpp"
#include "store/file_backed.hpp"

namespace quorvane::tokens {

struct Token {
  std::string id;                           // 16 lower-case hex characters
  std::string name;                         // free text, need not be unique
  std::string hash;                         // SHA-256 of the key, 64 lower-case hex characters
  std::optional<Timestamp> createdAt;       // absent: the zero time
  std::optional<Timestamp> lastUsed;        // absent: never used
  std::shared_ptr<const TokenScope> scope;  // null: an admin token
  std::optional<Timestamp> expiresAt;       // absent: never expires
};

// The listing view: a token without its digest.
struct Info {
  std::string id;
  std::string name;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> lastUsed;
  std::shared_ptr<const TokenScope> scope;
  std::optional<Timestamp> expiresAt;
};

// What a new token may touch and until when; empty: an admin token for ever.
struct TokenLimits {
  std::optional<TokenScope> scope;
  std::optional<Timestamp> expiresAt;
};

// The token's id beside its key, both for the creating answer only.
struct NewToken {
  std::string id;
  std::string key;
};

// SHA-256 of the text's bytes as 64 lower-case hexadecimal characters.
std::string hashToken(std::string_view key);

class Store final : public access::TokenValidator {
 public:
  using Clock = std::function<SysNanos()>;

  // Loads the file; a missing file gives an empty store, an unreadable or
  // invalid one is an error.
  static Result<std::unique_ptr<Store>> Open(std::filesystem::path path, Clock clock = utcNow);

  std::vector<Info> List() const;
  // The new key's text. The key works once the file holds its token: a
  // failed write leaves no token behind.
  Result<std::string> Create(std::string_view name);
  // An expiry that does not lie ahead is Invalid.
  Result<NewToken> Create(std::string_view name, TokenLimits limits);
  // NotFound "token not found" for an id no token has; a failed write keeps
  // the token.
  Result<void> Revoke(std::string_view id);

  // Expired tokens are not live.
  std::optional<std::string> Validate(std::string_view key) const override;
  std::optional<access::ValidKey> Check(std::string_view key) const override;
  std::string Name(std::string_view id) const override;
  void RecordUsage(std::string_view id) override;

  const std::filesystem::path& path() const { return tokens_.path(); }

  static SysNanos utcNow() { return Timestamp::nowUTC().instant; }

 private:
  Store(std::filesystem::path path, Clock clock, std::vector<Token> tokens);

  const Clock clock_;
  store::FileBacked<std::vector<Token>> tokens_;
};

}  // namespace quorvane::tokens
