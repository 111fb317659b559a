#pragma once
// The files a directory import may read: a bounded walk of the tree that
// never follows a symbolic link, and a reader that takes regular files of a
// bounded size only, so a FIFO, a device or a link out of the tree is named
// and skipped, never opened for reading.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::zones {

struct WalkLimits {
  int depth = 16;                // directory levels below the scanned one
  std::size_t entries = 100000;  // directory entries looked at
  std::chrono::milliseconds time{std::chrono::seconds(10)};
  std::uintmax_t fileBytes = 64u << 20;  // largest zone file read
};

// A ".zone" entry the walk will not read, and why.
struct SkippedFile {
  std::string file;
  std::string reason;
};

struct ZoneFiles {
  std::vector<std::string> regular;  // candidates, by path
  std::vector<SkippedFile> skipped;
};

// Path inputs are refused with a NUL or another control character.
Result<void> checkPathInput(std::string_view path);

// ".zone" entries under `dir` (any case). Directories that cannot be read
// are left out. Over a limit the walk stops with an Invalid error naming it.
Result<ZoneFiles> findZoneFiles(const std::filesystem::path& dir, const WalkLimits& limits = {});

// One candidate opened without following a link: its descriptor (for the
// checker to read the same file) and its bytes. Errors say why it is no
// regular file, or too large.
struct OpenedZoneFile {
  sys::UniqueFd fd;
  std::string text;
  // A path to this very file that stays valid while `fd` is open.
  std::string pinnedPath() const;
};
Result<OpenedZoneFile> readZoneCandidate(const std::filesystem::path& file,
                                         std::uintmax_t maxBytes = WalkLimits{}.fileBytes);

}  // namespace quorvane::zones
