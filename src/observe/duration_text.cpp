/*
 * Writes durations as text and reads them back, counting in whole nanoseconds. formatDuration
 * chooses the unit by size and leaves the fraction to decimal. parseDuration lets element and
 * unitAt cut one number and its unit after another off the front of the text, and sums them in 128
 * bits so that the range is checked before narrowing to 64. parseDurationDefault adds days and
 * replaces whatever is not positive with the fallback.
 */
#include "observe/duration_text.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace quorvane::analytics {
namespace {

using std::chrono::nanoseconds;

// "1.5" from whole 1, fraction 5 of 10^1; trailing zeros of the fraction dropped.
std::string decimal(uint64_t value, uint64_t unit) {
  std::string text = std::to_string(value / unit);
  uint64_t fraction = value % unit;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  // Puts back the leading zeros that to_string drops; the unit must be a power of ten. For 1050 in
  // units of 1000 the fraction is 50, padded to "050" and trimmed to "05", which gives "1.05".
  digits.insert(0, std::to_string(unit).size() - 1 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

struct Unit {
  std::string_view name;
  uint64_t nanos;
};

// Longer names first, so "ms" is not read as "m".
constexpr std::array<Unit, 8> kUnits{{{"ns", 1},
                                      {"us", 1'000},
                                      {"\xC2\xB5s", 1'000},  // micro sign
                                      {"\xCE\xBCs", 1'000},  // Greek mu
                                      {"ms", 1'000'000},
                                      {"s", 1'000'000'000},
                                      {"m", 60'000'000'000},
                                      {"h", 3'600'000'000'000}}};

// Cuts the unit off the front of text and returns its length in nanoseconds; text stays as it was
// when no unit matches.
std::optional<uint64_t> unitAt(std::string_view& text) {
  for (const auto& unit : kUnits) {
    if (text.starts_with(unit.name) && (unit.name != "m" || !text.starts_with("ms"))) {
      text.remove_prefix(unit.name.size());
      return unit.nanos;
    }
  }
  return std::nullopt;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// One "1.5h" element, in nanoseconds; nothing when malformed or too large.
std::optional<unsigned __int128> element(std::string_view& text) {
  unsigned __int128 whole = 0, fraction = 0, scale = 1;
  bool digits = false;
  while (!text.empty() && isDigit(text.front())) {
    whole = whole * 10 + static_cast<unsigned>(text.front() - '0');
    // Checked after every digit, so a number of any length is refused before it could overflow
    // even 128 bits.
    if (whole > std::numeric_limits<int64_t>::max()) return std::nullopt;
    text.remove_prefix(1);
    digits = true;
  }
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    while (!text.empty() && isDigit(text.front())) {
      // Digits past nanosecond precision of an hour change nothing.
      if (scale < 1'000'000'000'000'000'000ULL) {
        // Once scale reaches 10^18, further digits are still consumed but no longer counted, which
        // keeps the product below within range.
        fraction = fraction * 10 + static_cast<unsigned>(text.front() - '0');
        scale *= 10;
      }
      text.remove_prefix(1);
      digits = true;
    }
  }
  // One digit on either side of the point is enough: ".5s" and "5.s" are read, ".s" is not.
  if (!digits) return std::nullopt;
  auto unit = unitAt(text);
  if (!unit) return std::nullopt;
  // "1.5h" has whole 1, fraction 5 and scale 10: 3.6e12 + 5 * 3.6e12 / 10 = 5.4e12 ns. Multiplying
  // before dividing keeps the precision; what is left below a nanosecond is cut off.
  unsigned __int128 total = whole * *unit + fraction * *unit / scale;
  if (total > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return total;
}

}  // namespace

std::string formatDuration(nanoseconds duration) {
  if (duration == nanoseconds::zero()) return "0s";
  bool negative = duration < nanoseconds::zero();
  // Negated as unsigned, because the smallest int64_t has no positive counterpart in the signed
  // type.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(duration.count())
                        : static_cast<uint64_t>(duration.count());
  std::string text;
  if (u < 1'000) {
    text = std::to_string(u) + "ns";
  } else if (u < 1'000'000) {
    text = decimal(u, 1'000) + "\xC2\xB5s";
  } else if (u < 1'000'000'000) {
    text = decimal(u, 1'000'000) + "ms";
  } else {
    uint64_t seconds = u / 1'000'000'000;
    // Seconds within the minute are joined with the part below a second: 90.5 s leaves 30.5 here
    // and one minute for the prefix, so "1m30.5s".
    text = decimal(seconds % 60 * 1'000'000'000 + u % 1'000'000'000, 1'000'000'000) + "s";
    uint64_t minutes = seconds / 60 % 60, hours = seconds / 3600;
    // Once there are hours, the minutes are written even when zero, as in "24h0m0s".
    if (hours > 0) {
      text = std::to_string(hours) + "h" + std::to_string(minutes) + "m" + text;
    } else if (minutes > 0) {
      text = std::to_string(minutes) + "m" + text;
    }
  }
  return negative ? "-" + text : text;
}

std::optional<nanoseconds> parseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The only number accepted without a unit, with or without a sign.
  if (text == "0") return nanoseconds::zero();
  if (text.empty()) return std::nullopt;
  unsigned __int128 total = 0;
  while (!text.empty()) {
    auto part = element(text);
    if (!part) return std::nullopt;
    total += *part;
    // The sign is applied after this check, so the negation below cannot overflow.
    if (total > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()))
      return std::nullopt;
  }
  auto count = static_cast<int64_t>(total);
  return nanoseconds(negative ? -count : count);
}

nanoseconds parseDurationDefault(std::string_view text, nanoseconds fallback) {
  if (text.empty()) return fallback;
  if (text.size() >= 2 && text.back() == 'd') {
    std::string_view number = text.substr(0, text.size() - 1);
    int64_t days = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), days);
    constexpr int64_t kMaxDays = std::numeric_limits<int64_t>::max() / 86'400'000'000'000;
    // from_chars stops at the first character it cannot use, so "1.5d" does not reach the end and
    // gives the fallback. kMaxDays is 106751, the most whole days that fit in 64-bit nanoseconds.
    if (error != std::errc() || end != number.data() + number.size() || days <= 0 ||
        days > kMaxDays)
      return fallback;
    return std::chrono::hours(24 * days);
  }
  auto parsed = parseDuration(text);
  return parsed && *parsed > nanoseconds::zero() ? *parsed : fallback;
}

}  // namespace quorvane::analytics
