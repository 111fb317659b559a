#pragma once
// What the backup holds: the zone data, BIND's named.conf* files and the
// service's settings with every secret left out. Keys (rndc.key, TLS keys,
// key files in the zone storage), the admin hash, the signing secret, the
// legacy API key, API token hashes and webhook secrets never enter it; the
// signed zones' DNSSEC keys come from BIND's key directory (backup_keys.hpp).

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/host_paths.hpp"

namespace quorvane::api {

// Files named relative to `base`, archived under those names.
struct ArchivePart {
  std::filesystem::path base;
  std::vector<std::string> names;
};

// Every regular file under the mount point (links and the service's
// temporary files left out), relative to "/".
Result<ArchivePart> zoneDataPart(const std::filesystem::path& mount);
// The regular files named.conf* directly in BIND's configuration directory.
Result<ArchivePart> bindConfPart(const std::filesystem::path& bindDir);

// Writes into `stage` the settings' copies without secrets, each at its
// path relative to "/" (config.env without JWT_SECRET, API_KEY and
// ADMIN_HASH; webhooks without secrets, URLs masked; security settings,
// BIND options and templates as they are). Missing files are left out.
Result<ArchivePart> stageSettings(const HostPaths& paths, const std::filesystem::path& configFile,
                                  const std::filesystem::path& stage);

}  // namespace quorvane::api
