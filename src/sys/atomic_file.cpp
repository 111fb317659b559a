/*
 * Replaces a file in two steps: StagedFile::write builds a complete, synced temporary file, and
 * commit renames it over the target. writeFileAtomic runs both in order. Until the rename
 * succeeds, pending_ makes the destructor unlink the temporary file, so an early return needs no
 * cleanup of its own. Mode and owner are set on the open descriptor before the rename, so the new
 * content never appears under the target's name without them.
 */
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

// A write that fails is the host's fault whatever errno says: a missing
// directory here is no answer of "not found" to the caller.
Error writeFault(std::string_view what, const fs::path& path, int err) {
  return asKind(ErrorKind::Internal, errnoError(what, path, err));
}

// A link is replaced at its target, so a linked config keeps working.
fs::path resolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  // weakly_canonical also accepts a target that does not exist yet, so a dangling link gets its
  // target created. If resolving fails, the path is used as given.
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

Result<void> writeAll(int fd, std::string_view bytes, const fs::path& temp) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(writeFault("writing", temp, errno));
    }
    // write may take fewer bytes than offered; the loop goes on with what is left.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Mode and owner of the file being replaced, else the requested mode.
Result<void> applyModeAndOwner(int fd, const fs::path& target, const fs::path& temp, mode_t mode) {
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. fchmod
  // ignores the umask, so the mode is set exactly.
  mode_t wanted = replacing ? (old.st_mode & 07777) : mode;
  if (::fchmod(fd, wanted) != 0) return std::unexpected(writeFault("chmod", temp, errno));
  if (!replacing) return {};
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return std::unexpected(writeFault("stat", temp, errno));
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return {};
  // A process that may not give the file back to its old owner fails here, before the rename, and
  // the old file stays.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return std::unexpected(writeFault("keeping owner of", target, errno));
  }
  return {};
}

// Syncing the file does not cover its directory entry; this makes the rename itself last through a
// crash.
Result<void> syncDirectory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(writeFault("opening directory", dir, errno));
  if (::fsync(fd.get()) != 0) return std::unexpected(writeFault("syncing directory", dir, errno));
  return {};
}

}  // namespace

Result<StagedFile> StagedFile::write(const fs::path& path, std::string_view bytes, mode_t mode) {
  const fs::path target = resolveTarget(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file sits in the target's directory because rename cannot cross file systems.
  // For "config.env" the name begins ".config.env.tmp-".
  std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(writeFault("creating temporary file in", dir, errno));
  // mkostemp has written the real name into pattern, so staged must be built after it.
  StagedFile staged{fs::path(pattern), target};

  if (auto r = writeAll(fd.get(), bytes, staged.temp_); !r) return std::unexpected(r.error());
  if (auto r = applyModeAndOwner(fd.get(), target, staged.temp_, mode); !r) {
    return std::unexpected(r.error());
  }
  if (::fsync(fd.get()) != 0) return std::unexpected(writeFault("syncing", staged.temp_, errno));
  // release hands the descriptor over so that it is not closed twice. close is checked because it
  // can report a late write error.
  if (::close(fd.release()) != 0) {
    return std::unexpected(writeFault("closing", staged.temp_, errno));
  }
  return staged;
}

Result<void> StagedFile::commit() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(writeFault("rename " + temp_.string(), target_, errno));
  }
  // The temporary name is gone once rename succeeds, so this is cleared before the directory sync,
  // which may still fail.
  pending_ = false;
  return syncDirectory(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temp_(std::move(other.temp_)), target_(std::move(other.target_)), pending_(other.pending_) {
  // Otherwise the moved-from object would unlink the file its successor still has to commit.
  other.pending_ = false;
}

StagedFile::~StagedFile() {
  if (pending_) ::unlink(temp_.c_str());
}

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  auto staged = StagedFile::write(path, bytes, mode);
  if (!staged) return std::unexpected(staged.error());
  return staged->commit();
}

}  // namespace quorvane::sys
