#pragma once
// The change step's part for zones that take RFC 2136 updates: frozen
// around the locked read, change, check and write, so BIND's journal is in
// the file read and the file written is the one BIND loads.

#include <filesystem>
#include <string_view>

#include "api/zones/zone_service.hpp"
#include "bind/dynamic_zone.hpp"

namespace quorvane::api {

std::expected<bind::ZoneFreeze, Refusal> freezeIfDynamic(const std::filesystem::path& mount,
                                                         std::string_view zone,
                                                         const std::filesystem::path& zoneFile);

}  // namespace quorvane::api
