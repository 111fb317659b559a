#pragma once
// What a killed process may leave in the directories the service owns:
// temporary files of atomic writes (".NAME.tmp-XXXXXX"), zone directories
// made for a zone whose file was never written, and zone files written but
// not yet declared in zones.conf. Found by their exact shapes only.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::zones {

// ".NAME.tmp-" and six letters or digits: the atomic writer's temporary names.
bool isAtomicWriteLeftover(std::string_view name);

// Removes the temporary files directly in `dir`; the removed paths.
std::vector<std::string> removeWriteLeftovers(const std::filesystem::path& dir);

// Removes temporary files at the top of the mount point and in the zone
// directories, and empty zone directories (MOUNT/a/b/ZONE); the removed paths.
std::vector<std::string> removeStorageLeftovers(const std::filesystem::path& mountPoint);

// Zones whose file exists but whose name zones.conf does not declare.
Result<std::vector<std::string>> undeclaredZones(const std::filesystem::path& mountPoint);

}  // namespace quorvane::zones
