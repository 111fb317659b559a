/*
 * Computes a keyed digest of a body with one OpenSSL call and writes it as text that fits in a
 * header.
 */
#include "observe/webhook_signature.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace quorvane::webhooks {

Result<std::string> signBody(std::string_view secret, std::string_view body) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  // HMAC() wants a non-null key pointer even for an empty key.
  const void* key = secret.empty() ? static_cast<const void*>("") : secret.data();
  if (HMAC(EVP_sha256(), key, static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac.data(),
           &length) == nullptr) {
    return fail("computing the HMAC failed");
  }
  std::string out = "sha256=";
  // Each byte gives two digits, high half first, so 0xAF becomes "af". SHA-256 yields 32 bytes,
  // which makes the whole value 7 + 64 = 71 characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += kDigits[mac[i] >> 4];
    out += kDigits[mac[i] & 0x0F];
  }
  return out;
}

}  // namespace quorvane::webhooks
