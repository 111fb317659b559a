/*
 * Looks up a user's id and writes an access ACL naming it onto a directory.
 */
#include "sys/dir_access.hpp"

#include <pwd.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>

#include "sys/errno_text.hpp"

namespace quorvane::sys {

Result<void> letUserWriteDir(const std::string& user, const std::filesystem::path& dir) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // For an unknown name getpwnam_r can return 0 and leave found null, so both are tested.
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
  // Each entry is eight bytes with no padding (2 + 2 + 4), so five entries after the four-byte
  // header give 44.
  for (const auto& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  // Flags of 0 create or replace the attribute whole; entries already there are not merged.
  if (::setxattr(dir.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    return std::unexpected(errnoError("letting " + user + " write", dir, errno));
  return {};
}

}  // namespace quorvane::sys
