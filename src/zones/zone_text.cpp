/*
 * Parses whole strings as 64-bit decimals: parseDecimal() strips the sign and checks the signed
 * range, while parseUnsigned() reads the digits.
 */
#include "zones/zone_text.hpp"

#include <charconv>

namespace quorvane::zones::text {

std::optional<int64_t> parseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto magnitude = parseUnsigned(s);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t limit = uint64_t(INT64_MAX);
  if (negative) {
    // The negative side reaches one further: 9223372036854775808 fits only with a minus, and is
    // returned as INT64_MIN because negating it as int64_t would overflow.
    if (*magnitude > limit + 1) return std::nullopt;
    return *magnitude == limit + 1 ? INT64_MIN : -int64_t(*magnitude);
  }
  if (*magnitude > limit) return std::nullopt;
  return int64_t(*magnitude);
}

std::optional<uint64_t> parseUnsigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first non-digit, so the end check is what rejects "12x".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace quorvane::zones::text
