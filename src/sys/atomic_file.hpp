#pragma once
// Replacing a file so that a crash never leaves it truncated.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::sys {

// Temporary file beside the target, fsync, rename, fsync of the directory.
// A file it replaces keeps its mode and owner; a new file gets `mode`.
// On any failure the temporary file is removed and the old file is untouched.
// A symbolic link at `path` is followed: its target is replaced.
Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             mode_t mode);

// The two halves of writeFileAtomic, for callers that report them apart: a
// complete, synced temporary file beside the target, then the rename over
// it. The temporary file is removed unless the rename consumed it.
class StagedFile {
 public:
  static Result<StagedFile> write(const std::filesystem::path& path, std::string_view bytes,
                                  mode_t mode);
  Result<void> commit();
  // The complete temporary file, for a check before the commit.
  const std::filesystem::path& tempPath() const { return temp_; }

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

 private:
  StagedFile(std::filesystem::path temp, std::filesystem::path target)
      : temp_(std::move(temp)), target_(std::move(target)) {}

  std::filesystem::path temp_;
  std::filesystem::path target_;
  bool pending_ = true;
};

}  // namespace quorvane::sys
