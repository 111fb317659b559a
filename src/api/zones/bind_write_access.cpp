#include "api/zones/bind_write_access.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "sys/errno_text.hpp"
#include "zones/metadata.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

Result<void> letBindWriteZoneDir(const std::string& user, const std::filesystem::path& zoneFile) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // Without BIND's user on this host there is nobody to let in.
  if (::getpwnam_r(user.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return {};
  // system.posix_acl_access: version 2, then (tag, perm, id) entries in tag order.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xffffffff;
  const Entry entries[] = {
      {0x01, 7, kNoId}, {0x02, 7, pw.pw_uid}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}};
  std::string acl(4, '\0');
  acl[0] = 2;
  for (const auto& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  std::filesystem::path dir = zoneFile.parent_path();
  if (::setxattr(dir.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    return std::unexpected(sys::errnoError("letting " + user + " write", dir, errno));
  return {};
}

std::vector<std::string> letBindWriteSignedZones(const std::filesystem::path& mount,
                                                 const std::string& user) {
  std::vector<std::string> failed;
  auto meta = zones::LoadMeta(mount);
  if (!meta) return {"reading which zones are signed: " + meta.error().message};
  for (const auto& [zone, entry] : *meta) {
    auto file = zones::ZoneFilePath(mount, zone);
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
    if (::lstat(source.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) continue;
    if (::lchown(entry.path().c_str(), original.st_uid, original.st_gid) != 0)
      return std::unexpected(sys::errnoError("keeping the owner of", entry.path(), errno));
  }
  if (ec) return std::unexpected(Error{"reading " + to.string() + ": " + ec.message()});
  return {};
}

}  // namespace quorvane::api
