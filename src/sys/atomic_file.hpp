#pragma once
// Replacing a file so that a crash never leaves it truncated.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::sys {

// Temporary file beside the target, fsync, rename, fsync of the directory.
// A file it replaces keeps its mode and owner; a new file gets `mode`.
// On any failure the temporary file is removed and the old file is untouched.
// A symbolic link at `path` is followed: its target is replaced.
Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             mode_t mode);

}  // namespace quorvane::sys
