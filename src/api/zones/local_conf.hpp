#pragma once
// named.conf.local is shared with the administrator: a storage move changes
// only the service's own include of the zone list in it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::api {

// The text with every include of FROM/zones.conf pointed at TO/zones.conf
// and the service's "Zone files stored at" line updated; every other byte
// kept. Without such an include one is appended. No file yet: the
// service's own two-line text.
std::string pointLocalConfAt(const std::optional<std::string>& text,
                             const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvane::api
