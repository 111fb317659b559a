#pragma once
// Which zones exist (the zone directories on disk) and the declarations BIND
// includes for them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"
#include "zones/metadata.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// A directory the scan listed and its modification time just before.
struct DirStamp {
  std::filesystem::path dir;
  std::int64_t mtimeNs = -1;  // -1: it could not be read
};

// Names of the directories MOUNT/?/?/ZONE holding the file ZONE.zone, in
// byte order level by level. Wildcards in the mount point are literal.
// `listed`, when given, receives the directories read (the mount point and
// its buckets), so a later look can tell whether a zone came or went.
Result<std::vector<std::string>> ScanZones(const std::filesystem::path& mountPoint,
                                           std::vector<DirStamp>* listed = nullptr);
// The modification time of `dir` as DirStamp records it.
std::int64_t dirStamp(const std::filesystem::path& dir);

// A zone the service declares beside the user's zones (the catalog zone).
struct ExtraZone {
  std::string name;
  std::filesystem::path file;
  std::vector<std::string> clauses;  // statements inside its block, each ending in ';'
};

// What replication adds to the declarations: top-level statements before
// the zone blocks, the transfer and notify clauses of every zone block, and
// zones of its own. Empty: each zone follows the server-wide options.
struct ReplicationClauses {
  std::vector<std::string> statements;
  std::vector<std::string> zoneClauses;
  std::vector<ExtraZone> zones;
};

struct UpdateKeys;

// The text of zones.conf; only Name and Type of each zone are read. Zones
// whose name or type would break BIND's syntax are left out. With update
// keys, BIND's key file is included and each zone with keys gets its
// update-policy.
std::string renderZonesConf(const std::filesystem::path& mountPoint, const std::vector<Zone>& zones,
                            const ZonesMeta& meta, const Timestamp& now,
                            const ReplicationClauses& replication = {},
                            const UpdateKeys* updateKeys = nullptr);

// Regenerates zones.conf atomically, DNSSEC lines from the zone metadata
// (none when it cannot be loaded).
Result<void> UpdateZonesConf(const std::filesystem::path& mountPoint,
                             const std::vector<Zone>& zones,
                             const Timestamp& now = Timestamp::nowLocal(),
                             const ReplicationClauses& replication = {});

}  // namespace quorvane::zones
