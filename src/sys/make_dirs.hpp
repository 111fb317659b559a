#pragma once
// mkdir -p with an explicit mode for every directory it creates.

#include <sys/types.h>

#include <filesystem>

#include "core/error.hpp"

namespace quorvane::sys {

// Creates path and any missing parents with mode (less the umask); an
// existing directory is no error, an existing non-directory is.
Result<void> makeDirs(const std::filesystem::path& path, mode_t mode);

// The whole file, opened close-on-exec; the error reads "open PATH: cause"
// or "read PATH: cause". notFound is set when the file does not exist.
Result<std::string> readFile(const std::filesystem::path& path, bool* notFound = nullptr);

}  // namespace quorvane::sys
