#pragma once
// The DNSSEC keys of every signed zone, so that a restored zone is signed
// with the keys its parent's DS names. Private keys: the archive must be
// kept as safely as the host.

#include <filesystem>

#include "api/admin/backup_contents.hpp"
#include "core/error.hpp"

namespace quorvane::api {

// BIND's key files (K<zone>.+<alg>+<tag>.key, .private, .state) in `keyDir`
// of the zones the metadata under `mount` marks as signed; relative to "/".
Result<ArchivePart> dnssecKeysPart(const std::filesystem::path& mount,
                                   const std::filesystem::path& keyDir);

}  // namespace quorvane::api
