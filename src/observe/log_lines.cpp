/*
 * Reads a file line by line through one growing buffer. The unread bytes lie between begin_ and
 * end_; next cuts lines off their front and calls fill when no newline is left among them. The
 * views it returns point into the buffer, so each is valid only until the following call, which
 * may move or reallocate the bytes.
 */
#include "observe/log_lines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/errno_text.hpp"

namespace quorvane::analytics::detail {
namespace {

constexpr size_t kFirstBuffer = 64 << 10;

}  // namespace

Result<std::optional<LineBuffer>> LineBuffer::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file gives an empty optional, which callers can tell from an open that failed.
    if (errno == ENOENT) return std::optional<LineBuffer>();
    return fail("open " + path.string() + ": " + sys::errnoText(errno));
  }
  LineBuffer lines(sys::UniqueFd(fd), path);
  lines.buffer_.resize(kFirstBuffer);
  return std::optional<LineBuffer>(std::move(lines));
}

// Moves the unread rest to the front, grows the buffer when the rest fills
// it, and reads more; false at the end of the file.
Result<bool> LineBuffer::fill() {
  if (begin_ > 0) {
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    // The buffer grows to at most kMaxLogLine + 1, room for the longest line and its newline. If
    // it is full at that size, the line is too long.
    if (buffer_.size() > kMaxLogLine)
      return fail("read " + path_.string() + ": line longer than 1 MiB");
    buffer_.resize(std::min(buffer_.size() * 2, kMaxLogLine + 1));
  }
  for (;;) {
    // There is always room here, thanks to the growth above; a read of zero bytes would look like
    // the end of the file.
    ssize_t n = ::read(fd_.get(), buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) return fail("read " + path_.string() + ": " + sys::errnoText(errno));
  }
}

Result<std::optional<std::string_view>> LineBuffer::next() {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    if (auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_))) {
      size_t length = static_cast<size_t>(nl - start);
      if (length > kMaxLogLine) return fail("read " + path_.string() + ": line longer than 1 MiB");
      begin_ += length + 1;
      return std::optional<std::string_view>(std::string_view(start, length));
    }
    if (eof_) {
      // At the end of the file, leftover bytes are a last line without a newline; with none left
      // the empty optional ends the reading.
      if (begin_ == end_) return std::optional<std::string_view>();
      if (end_ - begin_ > kMaxLogLine)
        return fail("read " + path_.string() + ": line longer than 1 MiB");
      std::string_view last(start, end_ - begin_);
      begin_ = end_;
      return std::optional<std::string_view>(last);
    }
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    eof_ = !*more;
  }
}

}  // namespace quorvane::analytics::detail
