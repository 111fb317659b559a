#include "zones/record_id.hpp"

#include <charconv>

namespace quorvane::zones {
namespace {

constexpr uint32_t kOffsetBasis = 0x811c9dc5u;
constexpr uint32_t kPrime = 0x01000193u;

uint32_t mix(uint32_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kPrime;
  }
  return hash;
}

}  // namespace

std::string recordID(std::string_view name, std::string_view type, std::string_view value,
                     int64_t ttl) {
  constexpr std::string_view nul("\0", 1);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, ttl).ptr;

  uint32_t hash = kOffsetBasis;
  hash = mix(hash, name);
  hash = mix(hash, nul);
  hash = mix(hash, type);
  hash = mix(hash, nul);
  hash = mix(hash, value);
  hash = mix(hash, nul);
  hash = mix(hash, std::string_view(digits, static_cast<size_t>(end - digits)));

  static constexpr char hex[] = "0123456789abcdef";
  std::string id(8, '0');
  for (int i = 7; i >= 0; --i) {
    id[static_cast<size_t>(i)] = hex[hash & 0xf];
    hash >>= 4;
  }
  return id;
}

}  // namespace quorvane::zones
