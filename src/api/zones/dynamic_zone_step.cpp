#include "api/zones/dynamic_zone_step.hpp"

#include "zones/update_policy.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

std::expected<bind::ZoneFreeze, Refusal> freezeIfDynamic(const std::filesystem::path& mount,
                                                         std::string_view zone,
                                                         const std::filesystem::path& zoneFile) {
  auto keys = zones::LoadUpdateKeys(mount);
  if (!keys) return std::unexpected(fault("reading update keys failed", keys.error()));
  auto frozen = bind::ZoneFreeze::freeze(zones::canonicalZoneName(zone), zoneFile,
                                         zones::isDynamicZone(*keys, zone));
  if (!frozen)
    return std::unexpected(
        refusal("BIND could not freeze the dynamic zone; its journal holds updates the file lacks",
                frozen.error()));
  return std::move(*frozen);
}

}  // namespace quorvane::api
