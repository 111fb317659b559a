#pragma once
// Checks of a record against what BIND will make of it: a target that is
// an address (BIND only warns, then serves "192.0.2.25." as a name), and a
// record the zone already holds (BIND serves it once, the list would show
// it twice).

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// MX, CNAME, NS, SRV and PTR point at a host name; an IP address there is
// refused with a message that says what to do instead.
Result<void> checkTargetIsHost(std::string_view type, std::string_view value);

// A template's value to be given on applying ("{{dkim_key}}") is no value
// to publish: a record that still holds one is refused.
Result<void> checkNoTemplateValue(std::string_view value);

// The position of a record with the same owner, type and data as `record`
// (TTL aside: BIND keeps one TTL per set), skipping position `except`.
std::optional<std::size_t> findSameRecord(const Records& records, const RecordData& record,
                                          std::string_view zone,
                                          std::optional<std::size_t> except = std::nullopt);

}  // namespace quorvane::zones
