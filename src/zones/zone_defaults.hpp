#pragma once
// The defaults zone creation and automatic glue use, kept in
// zone-defaults.json at the root of the mount point.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::zones {

struct ZoneDefaults {
  std::vector<std::string> Nameservers{};  // the first is the SOA primary
  std::string AdminEmail{};                // e-mail or mailbox form
  std::string ServerIP{};                  // IPv4 used for automatic glue

  friend bool operator==(const ZoneDefaults&, const ZoneDefaults&) = default;
};

inline constexpr std::string_view kZoneDefaultsFile = "zone-defaults.json";

// A missing file gives empty defaults. No lock: saves replace the file
// through a rename.
Result<ZoneDefaults> LoadZoneDefaults(const std::filesystem::path& mountPoint);

// Values are stored as given; callers normalise them first.
Result<void> SaveZoneDefaults(const std::filesystem::path& mountPoint,
                              const ZoneDefaults& defaults);

}  // namespace quorvane::zones
