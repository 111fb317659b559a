#pragma once
// Per-zone flags kept in zones-meta.json at the root of the mount point.
// Writers serialise on one process-wide metadata lock; readers take none,
// since every save replaces the file through a rename.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::zones {

struct ZoneMeta {
  bool DNSSEC = false;
  friend bool operator==(const ZoneMeta&, const ZoneMeta&) = default;
};

// Keyed by zone name as callers pass it (canonical names in practice);
// std::map keeps the byte order the file is written in.
using ZonesMeta = std::map<std::string, ZoneMeta>;

inline constexpr std::string_view kZonesMetaFile = "zones-meta.json";

// A missing file is an empty map; JSON null is an empty map too.
Result<ZonesMeta> LoadMeta(const std::filesystem::path& mountPoint);
Result<void> SaveMeta(const std::filesystem::path& mountPoint, const ZonesMeta& meta);

// Read-modify-write under the metadata lock; a load error writes nothing.
Result<void> SetDNSSEC(const std::filesystem::path& mountPoint, std::string_view zone,
                       bool enabled);
Result<void> RemoveZoneMeta(const std::filesystem::path& mountPoint, std::string_view zone);

// False when the file cannot be loaded or the zone has no entry.
bool IsDNSSECEnabled(const std::filesystem::path& mountPoint, std::string_view zone);

}  // namespace quorvane::zones
