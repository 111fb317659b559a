#pragma once
// A pasted import over a stored zone: refused unless the client says to
// replace it, and the records the new text drops kept in the trash.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api/zones/zone_service.hpp"
#include "zones/model.hpp"

namespace quorvane::api {

// 409 "ZONE_IMPORT_REPLACES" naming the zone and how many records it holds.
Refusal wouldReplace(std::string_view zone, std::size_t records);

// The stored zone's records before the import, when there is one.
std::optional<zones::Records> recordsBefore(const std::filesystem::path& mount,
                                            std::string_view zone);

// Puts the records of `before` that the imported file no longer holds into
// the zone's trash; a text, when not empty, is the warning that some could
// not be kept.
std::string trashReplaced(log::Logger& log, const std::filesystem::path& mount,
                          const std::string& zone, const std::string& user,
                          const zones::Records& before);

}  // namespace quorvane::api
