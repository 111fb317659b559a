#pragma once
// Where a zone lives under the mount point: MOUNT/c1/c2/ZONE/ZONE.zone.
// Zone names reach the file system only through these functions; a name
// that could leave its directory names no zone at all.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::zones {

inline constexpr std::string_view kZonesConfFile = "zones.conf";
inline constexpr std::string_view kZoneFileSuffix = ".zone";

// Lower case, one trailing dot removed.
std::string canonicalZoneName(std::string_view name);

// False for names holding "/", a backslash or NUL, and for names that are
// empty, "." or ".." once canonical (they would address the tree itself).
bool isStorableZoneName(std::string_view name);

struct ZoneLocation {
  std::filesystem::path dir;
  std::filesystem::path file;
};

// Pure path arithmetic; nothing for a name that names no zone.
std::optional<ZoneLocation> ZonePath(const std::filesystem::path& mountPoint,
                                     std::string_view zone);
std::optional<std::filesystem::path> ZoneDirPath(const std::filesystem::path& mountPoint,
                                                 std::string_view zone);
std::optional<std::filesystem::path> ZoneFilePath(const std::filesystem::path& mountPoint,
                                                  std::string_view zone);
std::filesystem::path ZonesConfPath(const std::filesystem::path& mountPoint);

// True when the zone file itself (not merely its directory) can be stat'ed.
bool ZoneExists(const std::filesystem::path& mountPoint, std::string_view zone);

}  // namespace quorvane::zones
