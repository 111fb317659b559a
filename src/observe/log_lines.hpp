#pragma once
// Reads a log file line by line through a buffer that starts at 64 KiB and
// grows for long lines up to 1 MiB, never the whole file into memory.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::analytics {

inline constexpr size_t kMaxLogLine = 1 << 20;

enum class FileState { Read, Missing };

// Calls onLine for each line without its "\n" (a last line without one
// too). A line longer than kMaxLogLine stops the file with an error.
template <class OnLine>
Result<FileState> forEachLogLine(const std::filesystem::path& path, OnLine&& onLine);

namespace detail {

class LineBuffer {
 public:
  // Open error other than "does not exist", or the file.
  static Result<std::optional<LineBuffer>> open(const std::filesystem::path& path);
  // The next line, nothing at the end, or a read or length error.
  Result<std::optional<std::string_view>> next();

 private:
  explicit LineBuffer(sys::UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  Result<bool> fill();

  sys::UniqueFd fd_;
  std::filesystem::path path_;
  std::string buffer_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
};

}  // namespace detail

template <class OnLine>
Result<FileState> forEachLogLine(const std::filesystem::path& path, OnLine&& onLine) {
  auto opened = detail::LineBuffer::open(path);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return FileState::Missing;
  auto& lines = **opened;
  for (;;) {
    auto line = lines.next();
    if (!line) return std::unexpected(line.error());
    if (!*line) return FileState::Read;
    onLine(**line);
  }
}

}  // namespace quorvane::analytics
