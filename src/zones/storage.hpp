#pragma once
// The zone storage as a whole: its free space and moving it to a new
// directory.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::zones {

// `df -h --output=avail PATH`'s figure, or "unknown".
std::string diskFree(const std::filesystem::path& path);

// A zone whose copy failed, and why.
struct CopyFailure {
  std::string zone;
  Error error;
};

// Copies every zone directory and the storage's own files (metadata,
// defaults) from `from` to `to` byte for byte, so data and serials stay as
// BIND serves them; zones.conf is left for the caller to regenerate. Nothing
// under `from` changes. Callers hold every zone lock while this runs.
std::expected<std::size_t, CopyFailure> copyZoneData(const std::filesystem::path& from,
                                                     const std::filesystem::path& to,
                                                     const std::vector<std::string>& zones);

}  // namespace quorvane::zones
