#pragma once
// The zone history's bounds as settings: HISTORY_MAX_VERSIONS (0 turns
// history off) and HISTORY_MAX_BYTES, per zone, in config.env.

#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "zones/zone_history.hpp"

namespace quorvane::config {
class Store;
}

namespace quorvane::zones {

inline constexpr std::string_view kHistoryMaxVersionsKey = "HISTORY_MAX_VERSIONS";
inline constexpr std::string_view kHistoryMaxBytesKey = "HISTORY_MAX_BYTES";
inline constexpr std::uint64_t kHistoryVersionsLimit = 10'000;
inline constexpr std::uint64_t kHistoryBytesLimit = 1ull << 40;

// Whole decimal numbers within the limits; an empty text is the default.
Result<std::uint64_t> parseHistoryMaxVersions(std::string_view text);
Result<std::uint64_t> parseHistoryMaxBytes(std::string_view text);

// The bounds in force; a value that is not a valid setting counts as its
// default, so a typo in config.env never turns history off.
HistoryBounds historyBoundsOf(const config::Store& config);

}  // namespace quorvane::zones
