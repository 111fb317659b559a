/*
 * Builds log lines for the tests: queryLine puts the text from logStamp in front of a fixed query
 * with open name, type and client. Parsing such a line in the same time zone gives the instant
 * back to the millisecond.
 */
#pragma once
// Query log lines as BIND writes them, stamped in the host's local time.

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/time_format.hpp"

namespace quorvane::analytics::testing {

// "14-Dec-2026 08:48:37.123" for an instant, in local time.
inline std::string logStamp(SysNanos instant) {
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto t = localDateTime(instant);
  // Anything finer than a millisecond is cut off, not rounded: 1765000000042 leaves 42, printed as
  // 042.
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count() %
      1000;
  // Ample for a stamp of 24 characters with a four-digit year.
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d.%03lld", t.day,
                kMonths[static_cast<size_t>(t.month - 1)], t.year, t.hour, t.minute, t.second,
                static_cast<long long>(millis));
  return text;
}

inline std::string queryLine(SysNanos instant, const std::string& name,
                             const std::string& type = "A",
                             const std::string& client = "192.0.2.7") {
  return logStamp(instant) + " client @0x7f3a5c0b1168 " + client + "#53102 (" + name +
         "): query: " + name + " IN " + type + " +E(0)K (127.0.0.1)";
}

}  // namespace quorvane::analytics::testing
