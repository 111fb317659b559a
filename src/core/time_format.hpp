#pragma once
// The one formatter of times: RFC 3339 with fractional seconds only when
// non-zero (no trailing zeros), "Z" for UTC, ±hh:mm otherwise.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

// A point in time together with the UTC offset it is shown in. An absent
// value is the zero time, written "0001-01-01T00:00:00Z".
struct Timestamp {
  SysNanos instant{};
  std::chrono::seconds utcOffset{0};

  static Timestamp nowLocal();
  static Timestamp nowUTC();
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

inline constexpr std::string_view kZeroTimeText = "0001-01-01T00:00:00Z";

std::string formatRFC3339(const Timestamp& t);
std::string formatRFC3339(const std::optional<Timestamp>& t);

// Parses RFC 3339 (with or without fractional seconds); the zero time text
// gives an empty optional. Nothing on malformed text.
std::optional<std::optional<Timestamp>> parseRFC3339(std::string_view text);

// The host's UTC offset at the given instant.
std::chrono::seconds localOffsetAt(SysNanos instant);

// Broken-down local date and time, for serials and log lines.
struct LocalDateTime {
  int year, month, day, hour, minute, second;
};
LocalDateTime localDateTime(SysNanos instant);

}  // namespace quorvane
