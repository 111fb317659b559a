#pragma once
// named-checkzone the way named loads a zone: "-i local", so names outside
// the zone are never looked up and no traffic leaves the host.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "sys/process.hpp"

namespace quorvane::bind {

// Nothing when BIND would load the file as the zone, else the checker's
// message (capped). A host without named-checkzone accepts every file. A
// checker that runs out of time is an Unavailable error, not a verdict.
// `checkNames` is the policy named applies ("fail", "warn" or "ignore"):
// named-checkzone alone only warns.
Result<void> CheckZoneFile(std::string_view zone, const std::filesystem::path& file,
                           std::string_view checkNames = "fail",
                           std::chrono::milliseconds limit = sys::limits::kChecker);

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
