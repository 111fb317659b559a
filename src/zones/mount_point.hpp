#pragma once
// The storage directory itself: creating it, checking it before use, and
// the rule for paths that end up inside BIND's configuration.

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::zones {

inline constexpr std::string_view kDefaultMountPoint = "/data/zones";

// The configured mount point, or the default when the setting is empty.
std::filesystem::path mountPointOrDefault(std::string_view configured);

// BIND reads these paths inside double quotes: they must be absolute and
// hold no quote, backslash or control character.
Result<void> checkBindConfigPath(const std::filesystem::path& path);

// Creates the directory and, when missing, an empty zones.conf.
Result<void> EnsureMountPoint(const std::filesystem::path& path);

// An existing, writable directory whose path BIND can be given.
Result<void> ValidateMountPoint(const std::filesystem::path& path);

}  // namespace quorvane::zones
