#pragma once
// BIND's user may write in a signed zone's directory: inline signing has
// named write its signed copy and journals beside the zone file.

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::api {

// Gives `user` write access to the directory of `zoneFile` through an ACL
// entry; nothing to do on a host without that user.
Result<void> letBindWriteZoneDir(const std::string& user, const std::filesystem::path& zoneFile);

// letBindWriteZoneDir for every signed zone under `mount`: a restored
// archive carries no ACL. One line per zone that failed.
std::vector<std::string> letBindWriteSignedZones(const std::filesystem::path& mount,
                                                 const std::string& user);

// A copied zone directory's files get the owners their originals in `from`
// had: named's signed copy and journals stay named's to write.
Result<void> keepOwners(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvane::api
