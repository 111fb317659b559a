#pragma once
// named-checkzone the way named loads a zone: "-i local", so names outside
// the zone are never looked up and no traffic leaves the host.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::bind {

// Nothing when BIND would load the file as the zone, else the checker's
// message (capped). A host without named-checkzone accepts every file.
Result<void> CheckZoneFile(std::string_view zone, const std::filesystem::path& file);

// Cuts a checker's message at a line end near `limit` bytes.
std::string capMessage(std::string text, size_t limit = 2048);

}  // namespace quorvane::bind

namespace quorvane::bind {

// named-checkconf on BIND's main file plus the new zone's declaration (in a
// temporary file, nothing on disk changes). The managed zone list
// (`managedList`, zones.conf) is left out of the check when BIND's includes
// lead to it plainly: it is ours, each entry was checked as it was added, and
// our own list refuses duplicates, so the check costs the same at any number
// of zones. Otherwise the whole configuration is checked.
struct DeclarationCheck {
  // BIND's configuration with the zone declared passed: with the managed
  // list standing for itself, the reconfig needs no second check first.
  bool passed = false;
  // Where BIND's configuration already declares the zone, e.g.
  // "/etc/bind/named.conf.default-zones:20".
  std::optional<std::string> existing{};
};
DeclarationCheck CheckNewDeclaration(const std::filesystem::path& mainConf,
                                     const std::filesystem::path& managedList,
                                     std::string_view zone, const std::filesystem::path& zoneFile);

}  // namespace quorvane::bind
