/*
 * Reads the two history settings as whole numbers and joins them into one set of bounds. The
 * parsers hand back a failure for bad text, while historyBoundsOf drops it and keeps that member's
 * default, so one bad value does not disturb the other.
 */
#include "zones/zone_history_bounds.hpp"

#include <fmt/format.h>

#include <charconv>

#include "store/config_store.hpp"

namespace quorvane::zones {
namespace {

Result<std::uint64_t> wholeNumber(std::string_view text, std::string_view key,
                                  std::uint64_t fallback, std::uint64_t limit) {
  if (text.empty()) return fallback;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign, blank or prefix here and stops at the first non-digit, so the end
  // check is what refuses a tail: "100" gives 100, "100k" stops at the k and fails.
  if (ec != std::errc() || end != text.data() + text.size() || value > limit)
    return fail(ErrorKind::Invalid,
                fmt::format("{} must be a whole number from 0 to {}", key, limit));
  return value;
}

}  // namespace

Result<std::uint64_t> parseHistoryMaxVersions(std::string_view text) {
  return wholeNumber(text, kHistoryMaxVersionsKey, HistoryBounds{}.maxVersions,
                     kHistoryVersionsLimit);
}

Result<std::uint64_t> parseHistoryMaxBytes(std::string_view text) {
  return wholeNumber(text, kHistoryMaxBytesKey, HistoryBounds{}.maxBytes, kHistoryBytesLimit);
}

HistoryBounds historyBoundsOf(const config::Store& config) {
  HistoryBounds bounds;
  if (auto versions = parseHistoryMaxVersions(config.Get(kHistoryMaxVersionsKey)))
    bounds.maxVersions = *versions;
  if (auto bytes = parseHistoryMaxBytes(config.Get(kHistoryMaxBytesKey))) bounds.maxBytes = *bytes;
  return bounds;
}

}  // namespace quorvane::zones
