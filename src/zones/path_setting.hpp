#pragma once
// The one rule for directories an administrator names in a setting (the
// zone storage, BIND's configuration directory): the service writes there,
// hands them to BIND and archives their files, so a setting may name only a
// plain directory of its own, never a system directory or the service's own.

#include <filesystem>

#include "core/error.hpp"

namespace quorvane::zones {

enum class Presence {
  MustExist,     // an existing real directory (not a symbolic link)
  MayBeCreated,  // checked before it is created: missing is no error
};

// Absolute and normal (no ".", "..", "//" or trailing "/"), free of quotes,
// backslashes and control characters; not "/", a top-level system directory
// (/etc, /usr, /var, ...) itself, nor anything under /proc, /sys or /dev;
// not `serviceDir`, inside it or above it. The directory, resolved, obeys the
// same rule. Errors are Invalid.
Result<void> checkPathSetting(const std::filesystem::path& path,
                              const std::filesystem::path& serviceDir,
                              Presence presence = Presence::MustExist);

}  // namespace quorvane::zones
