#pragma once
// The catalog zone (RFC 9432, schema version 2) that tells secondaries which
// zones this server serves: one PTR per member under a label that stays the
// same for as long as the zone exists.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::replication {

// Where the catalog lives under the mount point: outside the zone layout
// (a bucket has a one-character name), so no scan takes it for a zone.
std::filesystem::path catalogFile(const std::filesystem::path& mountPoint);

// The member's label: hex of the first 8 bytes of SHA-256 over the zone's
// canonical name. Stable, and unique as long as no two names collide there.
std::string memberLabel(std::string_view zone);

// The zone file; members are canonical zone names, written in byte order.
std::string renderCatalogZone(std::string_view catalog, std::vector<std::string> members,
                              std::string_view serial);

// The serial after `current`: the time in seconds since 1970, or one more
// than current when that is not less. A catalog written anew (a lost file, a
// storage move) still rises above what secondaries hold.
std::string nextCatalogSerial(std::string_view current, std::int64_t now);

// Rewrites the catalog when its members or name changed, with the next
// serial, checked by named-checkzone first. True when it was rewritten.
Result<bool> updateCatalogZone(const std::filesystem::path& file, std::string_view catalog,
                               const std::vector<std::string>& members);

}  // namespace quorvane::replication
