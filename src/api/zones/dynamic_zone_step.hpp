#pragma once
// The change step's part for zones that take RFC 2136 updates: frozen
// around the locked read, change, check and write, so BIND's journal is in
// the file read and the file written is the one BIND loads.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "api/zones/zone_service.hpp"
#include "bind/dynamic_zone.hpp"

namespace quorvane::api {

std::expected<bind::ZoneFreeze, Refusal> freezeIfDynamic(const std::filesystem::path& mount,
                                                         std::string_view zone,
                                                         const std::filesystem::path& zoneFile);

// Update keys change one at a time: key file, key list and zones.conf together.
std::mutex& updateKeysMutex();

// A deleted zone's keys go with it, so a zone made later under the same name
// takes no updates from them. The warning, when something stayed behind.
std::string forgetUpdateKeys(const std::filesystem::path& mount, const std::string& bindUser,
                             std::string_view zone);

}  // namespace quorvane::api
