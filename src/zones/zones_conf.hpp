#pragma once
// Which zones exist (the zone directories on disk) and the declarations BIND
// includes for them.

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"
#include "zones/metadata.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// Names of the directories MOUNT/?/?/ZONE holding the file ZONE.zone, in
// byte order level by level. Wildcards in the mount point are literal.
Result<std::vector<std::string>> ScanZones(const std::filesystem::path& mountPoint);

struct UpdateKeys;

// The text of zones.conf; only Name and Type of each zone are read. Zones
// whose name or type would break BIND's syntax are left out. With update
// keys, BIND's key file is included and each zone with keys gets its
// update-policy.
std::string renderZonesConf(const std::filesystem::path& mountPoint, const std::vector<Zone>& zones,
                            const ZonesMeta& meta, const Timestamp& now,
                            const UpdateKeys* updateKeys = nullptr);

// Regenerates zones.conf atomically, DNSSEC lines from the zone metadata
// (none when it cannot be loaded).
Result<void> UpdateZonesConf(const std::filesystem::path& mountPoint,
                             const std::vector<Zone>& zones,
                             const Timestamp& now = Timestamp::nowLocal());

}  // namespace quorvane::zones
