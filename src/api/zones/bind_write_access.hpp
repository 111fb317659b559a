#pragma once
// BIND's user may write in a signed zone's directory: inline signing has
// named write its signed copy and journals beside the zone file.

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace quorvane::api {

// Gives `user` write access to the directory of `zoneFile` through an ACL
// entry; nothing to do on a host without that user.
Result<void> letBindWriteZoneDir(const std::string& user, const std::filesystem::path& zoneFile);

}  // namespace quorvane::api
