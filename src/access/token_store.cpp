/*
 * Issues, lists, checks and revokes tokens kept in memory and in a file through tokens_. Create
 * draws a random key, stores its SHA-256 digest and returns the key itself to the caller; the
 * digest is what Check compares, so a lost key cannot be read back from here. The separate id, not
 * the key, names a token in Revoke, Name and RecordUsage. Times come from clock_, by which Create
 * and Check judge expiry.
 */
#include "access/token_store.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "access/token_store_json.hpp"

namespace quorvane::tokens {
namespace {

// In hex a key is 64 characters long and an id 16.
constexpr size_t kKeyBytes = 32;
constexpr size_t kIdBytes = 8;

std::string lowerHex(const unsigned char* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High half first: byte 0x3F gives "3f".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

Result<std::string> randomHex(size_t count) {
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    return fail("reading random bytes failed");
  }
  std::string hex = lowerHex(bytes.data(), count);
  // Wipes the raw bytes; the hex text lives on as the return value.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return hex;
}

bool sameDigest(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ but reads a.size() bytes of both,
  // so the lengths have to be compared first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string hashToken(std::string_view key) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  return lowerHex(digest.data(), digest.size());
}

Store::Store(std::filesystem::path path, Clock clock, std::vector<Token> tokens)
    : clock_(std::move(clock)), tokens_({std::move(path), 0600}, encodeTokens, std::move(tokens)) {}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path, Clock clock) {
  auto tokens = store::loadStoreFile(path, std::vector<Token>{}, decodeTokens);
  if (!tokens) return std::unexpected(tokens.error());
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(clock), std::move(*tokens)));
}

std::vector<Info> Store::List() const {
  return tokens_.read([](const std::vector<Token>& tokens) {
    std::vector<Info> out;
    out.reserve(tokens.size());
    // The digest is left out of what callers see.
    for (const auto& t : tokens)
      out.push_back(Info{t.id, t.name, t.createdAt, t.lastUsed, t.scope, t.expiresAt});
    return out;
  });
}

Result<std::string> Store::Create(std::string_view name) {
  auto created = Create(name, TokenLimits{});
  if (!created) return std::unexpected(created.error());
  return std::move(created->key);
}

Result<NewToken> Store::Create(std::string_view name, TokenLimits limits) {
  // A key dead on arrival is a mistake, not a token.
  if (limits.expiresAt && limits.expiresAt->instant <= clock_())
    return fail(ErrorKind::Invalid, "expires_at must lie ahead");
  auto key = randomHex(kKeyBytes);
  if (!key) return std::unexpected(key.error());
  auto id = randomHex(kIdBytes);
  if (!id) return std::unexpected(id.error());
  Token token{*id,          std::string(name), hashToken(*key), Timestamp{clock_(), {}},
              std::nullopt, nullptr,           limits.expiresAt};
  // The scope is stored as given; coversZone and coversRecord expect one that went through
  // normalizedScope. Without a scope the pointer stays null.
  if (limits.scope) token.scope = std::make_shared<const TokenScope>(std::move(*limits.scope));
  auto added = tokens_.update([&token](std::vector<Token>& tokens) -> Result<void> {
    tokens.push_back(std::move(token));
    return {};
  });
  if (!added) return std::unexpected(added.error());
  // The token took a copy of the id, so the original can be moved out here.
  return NewToken{std::move(*id), std::move(*key)};
}

Result<void> Store::Revoke(std::string_view id) {
  return tokens_.update([id](std::vector<Token>& tokens) -> Result<void> {
    // Nothing erased means no such id, which is reported rather than taken as success.
    if (std::erase_if(tokens, [id](const Token& t) { return t.id == id; }) == 0)
      return fail(ErrorKind::NotFound, "token not found");
    return {};
  });
}

// Gives the id alone; a caller that has to honour the token's scope needs Check.
std::optional<std::string> Store::Validate(std::string_view key) const {
  auto valid = Check(key);
  if (!valid) return std::nullopt;
  return std::move(valid->id);
}

std::optional<access::ValidKey> Store::Check(std::string_view key) const {
  std::string digest = hashToken(key);
  SysNanos now = clock_();
  return tokens_.read(
      [&digest, now](const std::vector<Token>& tokens) -> std::optional<access::ValidKey> {
        for (const auto& t : tokens) {
          if (!sameDigest(digest, t.hash)) continue;
          // The expiry instant itself is already too late, matching the test in Create.
          if (t.expiresAt && t.expiresAt->instant <= now) return std::nullopt;
          return access::ValidKey{t.id, t.scope};
        }
        return std::nullopt;
      });
}

std::string Store::Name(std::string_view id) const {
  return tokens_.read([id](const std::vector<Token>& tokens) {
    auto it = std::ranges::find(tokens, id, &Token::id);
    // An unknown id, such as one revoked since, gives empty text.
    return it == tokens.end() ? std::string() : it->name;
  });
}

void Store::RecordUsage(std::string_view id) {
  SysNanos now = clock_();
  // The request has been answered already; a stamp that cannot be written
  // only loses the time.
  (void)tokens_.update([id, now](std::vector<Token>& tokens) -> Result<void> {
    auto it = std::ranges::find(tokens, id, &Token::id);
    // A token revoked between Check and this call is not brought back.
    if (it == tokens.end()) return fail(ErrorKind::NotFound, "token not found");
    it->lastUsed = Timestamp{now, {}};
    return {};
  });
}

}  // namespace quorvane::tokens
