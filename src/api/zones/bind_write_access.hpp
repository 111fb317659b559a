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

// A copied zone directory's files get the owners their originals in `from`
// had: named's signed copy and journals stay named's to write.
Result<void> keepOwners(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvane::api
