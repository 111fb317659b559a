#include "access/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace quorvane::access {
namespace {

constexpr unsigned long kCost = 10;
constexpr size_t kBcryptHashLength = 60;

// crypt_r works on C strings, so a password with a NUL byte would be cut
// short there: such passwords are refused.
bool fitsBcrypt(std::string_view password) {
  return password.size() <= kMaxPasswordBytes && password.find('\0') == std::string_view::npos;
}

bool isBcryptHash(std::string_view hash) {
  if (hash.size() != kBcryptHashLength) return false;
  return hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$");
}

// crypt_data is about 32 KiB: kept off the stack, zeroed as crypt_r asks.
std::unique_ptr<crypt_data> freshCryptData() {
  return std::make_unique<crypt_data>();
}

// The hash text crypt_r computes for the setting, or empty text on failure.
std::string runCrypt(const std::string& password, const std::string& setting) {
  auto data = freshCryptData();
  const char* out = crypt_r(password.c_str(), setting.c_str(), data.get());
  if (out == nullptr || out[0] == '*') return {};
  return out;
}

}  // namespace

Result<std::string> hashPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return fail("password is longer than 72 bytes");
  if (!fitsBcrypt(password)) return fail("password contains a NUL byte");
  std::array<unsigned char, 16> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    return fail("reading random bytes failed");
  }
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (crypt_gensalt_rn("$2a$", kCost, reinterpret_cast<const char*>(salt.data()), salt.size(),
                       setting.data(), static_cast<int>(setting.size())) == nullptr) {
    return fail("generating a bcrypt salt failed");
  }
  std::string hash = runCrypt(std::string(password), setting.data());
  if (hash.size() != kBcryptHashLength) return fail("bcrypt hashing failed");
  return hash;
}

bool verifyPassword(std::string_view password, std::string_view hash) {
  // bcrypt reads only the first 72 bytes: a hash made elsewhere from a longer
  // password still matches it.
  password = password.substr(0, kMaxPasswordBytes);
  if (!fitsBcrypt(password) || !isBcryptHash(hash)) return false;
  std::string computed = runCrypt(std::string(password), std::string(hash));
  if (computed.size() != hash.size()) return false;
  return CRYPTO_memcmp(computed.data(), hash.data(), hash.size()) == 0;
}

}  // namespace quorvane::access
