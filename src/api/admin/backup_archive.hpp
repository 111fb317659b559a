#pragma once
// The backup archive: built whole in an unnamed temporary file before the
// answer starts, then sent from it, so a failing tar is an error answer and
// a failure while sending cuts the transfer off.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/admin/backup_contents.hpp"
#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "http/response.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::api {

struct Archive {
  sys::UniqueFd file;  // open for reading; its name is already gone
  off_t size = 0;
};

// Runs tar on the listed files of each part (names relative to the part's
// base, no directory recursion) into a file in the temporary directory and
// keeps the file open. Fails with tar's exit and messages (capped) when tar
// does not exit 0. Nothing stays behind in `tempDir`.
Result<Archive> buildArchive(const std::vector<ArchivePart>& parts,
                             const std::filesystem::path& tempDir,
                             std::shared_ptr<CancelSignal> cancel);

// Writes exactly `size` bytes of the file to the stream; a read that fails
// or ends early aborts the stream and returns the error.
Result<void> sendArchive(const Archive& archive, http::StreamWriter& out);

}  // namespace quorvane::api
