/*
 * Reads and writes a store's file, reporting a missing file as an empty optional rather than an
 * error.
 */
#include "store/file_backed.hpp"

#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::store {

Result<std::optional<std::string>> readStoreFile(const std::filesystem::path& path) {
  bool missing = false;
  auto text = sys::readFile(path, &missing);
  if (text) return std::optional(std::move(*text));
  if (missing) return std::optional<std::string>();
  // The file is there but cannot be read: the host's fault.
  return std::unexpected(asKind(ErrorKind::Internal, text.error()));
}

Result<void> writeStoreFile(const FileSpec& file, std::string_view text) {
  // The conditional yields a temporary path, which the const reference keeps alive. A bare file
  // name has no parent, so no directory is made.
  const std::filesystem::path& dir = file.dir.empty() ? file.path.parent_path() : file.dir;
  if (auto made = dir.empty() ? Result<void>() : sys::makeDirs(dir, 0755); !made) {
    return std::unexpected(asKind(ErrorKind::Internal, made.error()));
  }
  return sys::writeFileAtomic(file.path, text, file.mode);
}

}  // namespace quorvane::store
