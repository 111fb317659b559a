#include "sys/atomic_file.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "sys/unique_fd.hpp"

namespace quorvane::sys {
namespace fs = std::filesystem;

namespace {

Error errnoError(std::string_view what, const fs::path& path, int err) {
  return Error{std::string(what) + " " + path.string() + ": " + errnoText(err)};
}

// A link is replaced at its target, so a linked config keeps working.
fs::path resolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

Result<void> writeAll(int fd, std::string_view bytes, const fs::path& temp) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errnoError("writing", temp, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Mode and owner of the file being replaced, else the requested mode.
Result<void> applyModeAndOwner(int fd, const fs::path& target, const fs::path& temp, mode_t mode) {
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  mode_t wanted = replacing ? (old.st_mode & 07777) : mode;
  if (::fchmod(fd, wanted) != 0) return std::unexpected(errnoError("chmod", temp, errno));
  if (!replacing) return {};
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return std::unexpected(errnoError("stat", temp, errno));
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return {};
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return std::unexpected(errnoError("keeping owner of", target, errno));
  }
  return {};
}

Result<void> syncDirectory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errnoError("opening directory", dir, errno));
  if (::fsync(fd.get()) != 0) return std::unexpected(errnoError("syncing directory", dir, errno));
  return {};
}

// Removes the temporary file unless the rename consumed it.
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!committed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& path() const { return path_; }
  void commit() { committed_ = true; }

 private:
  fs::path path_;
  bool committed_ = false;
};

}  // namespace

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  const fs::path target = resolveTarget(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errnoError("creating temporary file in", dir, errno));
  TempFile temp{fs::path(pattern)};

  if (auto r = writeAll(fd.get(), bytes, temp.path()); !r) return r;
  if (auto r = applyModeAndOwner(fd.get(), target, temp.path(), mode); !r) return r;
  if (::fsync(fd.get()) != 0) return std::unexpected(errnoError("syncing", temp.path(), errno));
  if (::close(fd.release()) != 0) return std::unexpected(errnoError("closing", temp.path(), errno));
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    return std::unexpected(errnoError("replacing", target, errno));
  }
  temp.commit();
  return syncDirectory(dir);
}

}  // namespace quorvane::sys
