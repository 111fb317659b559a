#include "access/token_store.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "access/token_store_json.hpp"
#include "core/json.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::tokens {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kIdBytes = 8;

std::string lowerHex(const unsigned char* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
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
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return hex;
}

bool sameDigest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string hashToken(std::string_view key) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  return lowerHex(digest.data(), digest.size());
}

Store::Store(std::filesystem::path path, Clock clock, std::vector<Token> tokens)
    : path_(std::move(path)), clock_(std::move(clock)), tokens_(std::move(tokens)) {}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path, Clock clock) {
  bool missing = false;
  auto text = sys::readFile(path, &missing);
  if (!text && !missing) return std::unexpected(text.error());
  std::vector<Token> tokens;
  if (text) {
    auto decoded = decodeTokens(*text);
    if (!decoded) return failWrapped("decoding " + path.string(), decoded.error());
    tokens = std::move(*decoded);
  }
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(clock), std::move(tokens)));
}

std::vector<Info> Store::List() const {
  std::shared_lock lock(mutex_);
  std::vector<Info> out;
  out.reserve(tokens_.size());
  for (const auto& t : tokens_) out.push_back(Info{t.id, t.name, t.createdAt, t.lastUsed});
  return out;
}

Result<std::string> Store::Create(std::string_view name) {
  auto key = randomHex(kKeyBytes);
  if (!key) return std::unexpected(key.error());
  auto id = randomHex(kIdBytes);
  if (!id) return std::unexpected(id.error());
  Token token{*id, std::string(name), hashToken(*key), Timestamp{clock_(), {}}, std::nullopt};
  {
    std::unique_lock lock(mutex_);
    tokens_.push_back(std::move(token));
  }
  if (auto written = writeFile(); !written) return std::unexpected(written.error());
  return std::move(*key);
}

Result<void> Store::Revoke(std::string_view id) {
  size_t removed = 0;
  {
    std::unique_lock lock(mutex_);
    removed = std::erase_if(tokens_, [&](const Token& t) { return t.id == id; });
  }
  if (removed == 0) return fail("token not found");
  return writeFile();
}

std::optional<std::string> Store::Validate(std::string_view key) const {
  std::string digest = hashToken(key);
  std::shared_lock lock(mutex_);
  for (const auto& t : tokens_) {
    if (sameDigest(digest, t.hash)) return t.id;
  }
  return std::nullopt;
}

std::string Store::Name(std::string_view id) const {
  std::shared_lock lock(mutex_);
  auto it =
      std::find_if(tokens_.begin(), tokens_.end(), [&](const Token& t) { return t.id == id; });
  return it == tokens_.end() ? std::string() : it->name;
}

void Store::RecordUsage(std::string_view id) {
  SysNanos now = clock_();
  {
    std::unique_lock lock(mutex_);
    auto it =
        std::find_if(tokens_.begin(), tokens_.end(), [&](const Token& t) { return t.id == id; });
    if (it != tokens_.end()) it->lastUsed = Timestamp{now, {}};
  }
  // The request has been answered already; a failed stamp only loses the time.
  (void)writeFile();
}

Result<void> Store::writeFile() const {
  // Encoding under the file lock makes the last write carry the newest list.
  std::lock_guard fileLock(fileMutex_);
  std::string text;
  {
    std::shared_lock lock(mutex_);
    text = encodeTokens(tokens_);
  }
  if (auto dir = sys::makeDirs(path_.parent_path(), 0755); !dir) return dir;
  return sys::writeFileAtomic(path_, text, 0600);
}

}  // namespace quorvane::tokens
