#pragma once
// Byte-level helpers shared by the zone file reader and writer: white space,
// fields and plain decimal numbers, with no allocation.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::zones::text {

constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::string_view dropTrailingDot(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

// Walks white-space-separated fields without copying them.
class FieldCursor {
 public:
  constexpr explicit FieldCursor(std::string_view s) : rest_(s) {}
  // The next field, or nothing at the end.
  constexpr std::optional<std::string_view> next() {
    size_t i = 0;
    while (i < rest_.size() && isSpace(rest_[i])) ++i;
    if (i == rest_.size()) {
      rest_ = {};
      return std::nullopt;
    }
    size_t j = i;
    while (j < rest_.size() && !isSpace(rest_[j])) ++j;
    std::string_view field = rest_.substr(i, j - i);
    rest_.remove_prefix(j);
    return field;
  }

 private:
  std::string_view rest_;
};

// An optional sign and decimal digits, nothing else, fitting 64 bits.
std::optional<int64_t> parseDecimal(std::string_view s);

// Digits only, fitting unsigned 64 bits.
std::optional<uint64_t> parseUnsigned(std::string_view s);

}  // namespace quorvane::zones::text
