#pragma once
// Where the service keeps the catalog zone under the mount point: a
// directory no zone lives in (a bucket has a one-character name), which
// neither the zone list nor an import scan may take for zones.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quorvane::zones {

inline constexpr std::string_view kCatalogDir = "catalog";

inline std::filesystem::path catalogZoneFile(const std::filesystem::path& mountPoint) {
  return mountPoint / kCatalogDir / "catalog.zone";
}

// True for a file in the catalog's directory of this mount point.
inline bool isCatalogFile(const std::filesystem::path& mountPoint,
                          const std::filesystem::path& file) {
  std::error_code ec;
  auto dir = std::filesystem::weakly_canonical(mountPoint / kCatalogDir, ec);
  if (ec) return false;
  auto parent = std::filesystem::weakly_canonical(file.parent_path(), ec);
  return !ec && parent == dir;
}

}  // namespace quorvane::zones
