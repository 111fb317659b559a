#pragma once
// Durations as text: the "range" of a histogram and the look-back a caller
// asks for ("24h", "90m", "7d").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::analytics {

// "24h0m0s", "1h30m0s", "1.5s", "500ms", "0s": leading zero units left out,
// fractions without trailing zeros.
std::string formatDuration(std::chrono::nanoseconds duration);

// A sequence of decimal numbers with units ns, us (µs), ms, s, m, h, such as
// "1h30m" or "1.5h", with an optional sign; nothing when unreadable or out
// of range.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

// Empty text: the default. "Nd" with N a positive integer: N days; any other
// "…d": the default. Otherwise a duration, used when positive.
std::chrono::nanoseconds parseDurationDefault(std::string_view text,
                                              std::chrono::nanoseconds fallback);

}  // namespace quorvane::analytics
