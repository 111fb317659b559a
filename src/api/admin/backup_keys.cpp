/*
 * Finds the key files of the zones marked as signed. The metadata under the mount point gives the
 * set of zones, and a regular file in the key directory is kept when the zone in its name is in
 * that set. Both sides go through lower() before they are compared. Without a signed zone, or when
 * the key directory cannot be opened, the part is empty and no error is returned.
 */
#include "api/admin/backup_keys.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <system_error>

#include "bind/dnssec.hpp"
#include "zones/metadata.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 3> kKeySuffixes = {".key", ".private", ".state"};

// The zone a key file belongs to, when the name is BIND's key file name.
std::optional<std::string> keyZone(const std::string& name) {
  for (std::string_view suffix : kKeySuffixes) {
    if (!name.ends_with(suffix)) continue;
    // The parser is given a .key name whatever the file's suffix:
    // "Kexample.org.+013+12345.private" is tried as "Kexample.org.+013+12345.key".
    auto parsed = bind::parseKeyFileName(name.substr(0, name.size() - suffix.size()) + ".key");
    if (parsed) return parsed->zone;
  }
  return std::nullopt;
}

// Makes names comparable: "Example.ORG." and "example.org" both become "example.org". The unsigned
// char parameter matters, as std::tolower is not defined for negative characters.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace

Result<ArchivePart> dnssecKeysPart(const fs::path& mount, const fs::path& keyDir) {
  ArchivePart part{.base = "/", .names = {}};
  auto meta = zones::LoadMeta(mount);
  if (!meta) return std::unexpected(meta.error());
  std::set<std::string> signedZones;
  for (const auto& [zone, entry] : *meta)
    if (entry.DNSSEC) signedZones.insert(lower(zone));
  if (signedZones.empty()) return part;
  std::error_code ec;
  fs::directory_iterator it(keyDir, ec);
  // Keys not made yet: the zone is signed once BIND has made them.
  if (ec) return part;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(Error{"reading " + keyDir.string() + ": " + ec.message()});
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    auto zone = keyZone(it->path().filename().string());
    if (!zone || !signedZones.contains(lower(*zone))) continue;
    part.names.push_back(it->path().lexically_normal().relative_path().string());
  }
  std::ranges::sort(part.names);
  return part;
}

}  // namespace quorvane::api
