#pragma once
// Reads a line file backwards in blocks, so the newest lines cost the same
// however long the file has grown.

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::audit {

// Longest line content a reader accepts, in bytes, minus one.
inline constexpr std::size_t kMaxAuditLine = 1 << 20;

// Up to n non-empty lines of the open file fd, newest first: lines end at
// "\n", a final "\r" is dropped, the last line may lack its "\n". A line of
// kMaxAuditLine bytes or more is skipped; only read errors fail.
Result<std::vector<std::string>> lastLines(int fd, std::size_t n,
                                           std::size_t blockSize = 64 * 1024);

}  // namespace quorvane::audit
