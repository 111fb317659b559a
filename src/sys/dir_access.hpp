#pragma once
// Letting BIND's user write a zone's directory (signed copies, journals).

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace quorvane::sys {

// An ACL entry on `dir` giving `user` write access; survives the zone
// writer handing the directory back to root. A host without the user has
// nobody to let in: nothing to do.
Result<void> letUserWriteDir(const std::string& user, const std::filesystem::path& dir);

}  // namespace quorvane::sys
