/*
 * Prepares and checks the zone storage directory. EnsureMountPoint creates the directory and a
 * first configuration file; ValidateMountPoint tests an existing directory by writing a probe file
 * and removing it. Both run checkBindConfigPath before touching the disk, so a path that BIND's
 * quoted syntax cannot hold never gets created or probed.
 */
#include "zones/mount_point.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>

#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "sys/unique_fd.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kInitialZonesConf =
    "// Quorvane DNS Manager - Zone Declarations\n// Auto-generated\n\n";

Error errnoCause(std::string_view call, const fs::path& path, int err) {
  return sys::errnoError(call, path.string(), err);
}

// Writes the probe in place: only opening or writing the path itself tells
// whether the service may write there.
Result<void> writeProbe(const fs::path& probe) {
  // O_CREAT with O_TRUNC and without O_EXCL lets a probe left over from an interrupted check be
  // reused instead of failing this one.
  sys::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(errnoCause("open", probe, errno));
  if (::write(fd.get(), "test", 4) != 4) {
    // The cause is built before the unlink, which may overwrite errno.
    Error cause = errnoCause("write", probe, errno);
    ::unlink(probe.c_str());
    return std::unexpected(std::move(cause));
  }
  return {};
}

}  // namespace

fs::path mountPointOrDefault(std::string_view configured) {
  return configured.empty() ? fs::path(kDefaultMountPoint) : fs::path(configured);
}

Result<void> checkBindConfigPath(const fs::path& path) {
  const std::string& text = path.native();
  if (!path.is_absolute()) return fail(fmt::format("path must be absolute: {}", text));
  // unsigned char matters: where plain char is signed, bytes from 0x80 up, as in UTF-8 names,
  // would be negative and count as control characters below 0x20.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
      return fail("path must not contain quotes, backslashes or control characters");
    }
  }
  return {};
}

Result<void> EnsureMountPoint(const fs::path& path) {
  if (auto ok = checkBindConfigPath(path); !ok) return ok;
  if (auto made = sys::makeDirs(path, 0755); !made) {
    return failWrapped(fmt::format("creating mount point {}", path.string()), made.error());
  }
  fs::path conf = ZonesConfPath(path);
  struct stat st {};
  // An existing entry of any kind is kept, so repeated calls do not wipe the declarations. lstat
  // does not follow links, so even a dangling symbolic link counts as present. If lstat fails for
  // any reason, the write below is tried and reports its own error.
  if (::lstat(conf.c_str(), &st) == 0) return {};
  return sys::writeFileAtomic(conf, kInitialZonesConf, 0644);
}

Result<void> ValidateMountPoint(const fs::path& path) {
  if (auto ok = checkBindConfigPath(path); !ok) return ok;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail(fmt::format("path does not exist: {}", path.string()));
    return failWrapped(fmt::format("cannot access {}", path.string()),
                       errnoCause("stat", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(fmt::format("{} is not a directory", path.string()));
  fs::path probe = path / ".writetest";
  // When the write fails, writeProbe has already removed its file, so the unlink below serves the
  // successful case.
  if (auto written = writeProbe(probe); !written) {
    return failWrapped(fmt::format("{} is not writable", path.string()), written.error());
  }
  ::unlink(probe.c_str());
  return {};
}

}  // namespace quorvane::zones
