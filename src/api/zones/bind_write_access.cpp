/*
 * Gives BIND's user write access to zone directories and carries file owners over to a copy. The
 * pass over signed zones goes by the metadata and collects its failures as text, so one bad zone
 * does not stop the rest, while the owner copy ends at its first error.
 */
#include "api/zones/bind_write_access.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/dir_access.hpp"
#include "sys/errno_text.hpp"
#include "zones/metadata.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

Result<void> letBindWriteZoneDir(const std::string& user, const std::filesystem::path& zoneFile) {
  return sys::letUserWriteDir(user, zoneFile.parent_path());
}

std::vector<std::string> letBindWriteSignedZones(const std::filesystem::path& mount,
                                                 const std::string& user) {
  std::vector<std::string> failed;
  auto meta = zones::LoadMeta(mount);
  if (!meta) return {"reading which zones are signed: " + meta.error().message};
  for (const auto& [zone, entry] : *meta) {
    auto file = zones::ZoneFilePath(mount, zone);
    // Metadata entries that are unsigned, have no usable path or have no existing zone are passed
    // over without a message.
    if (!entry.DNSSEC || !file || !zones::ZoneExists(mount, zone)) continue;
    if (auto let = letBindWriteZoneDir(user, *file); !let)
      failed.push_back("BIND may not be able to write the signed zone " + zone + ": " +
                       let.error().message);
  }
  return failed;
}

Result<void> keepOwners(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(to, ec)) {
    struct stat original {};
    auto source = from / entry.path().filename();
    // lstat and lchown act on a link itself, not on its target. Files without a regular original
    // in `from` keep the owner they have.
    if (::lstat(source.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) continue;
    if (::lchown(entry.path().c_str(), original.st_uid, original.st_gid) != 0)
      return std::unexpected(sys::errnoError("keeping the owner of", entry.path(), errno));
  }
  if (ec) return std::unexpected(Error{"reading " + to.string() + ": " + ec.message()});
  return {};
}

}  // namespace quorvane::api
