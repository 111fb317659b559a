// Splitting a zone file into lines: read in large blocks, lines handed over
// as views into the block, the line limit enforced as lines complete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>

#include "sys/errno_text.hpp"
#include "sys/unique_fd.hpp"
#include "zones/zone_line_reader.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

constexpr size_t kBlockSize = size_t(1) << 20;
// A rough bytes-per-record figure, only to size the first allocation.
constexpr size_t kBytesPerRecordGuess = 40;
constexpr size_t kMaxReserve = size_t(1) << 16;

Error tooLong(size_t lineNumber) {
  return Error{fmt::format("line {} is longer than {} bytes", lineNumber, kMaxZoneLine)};
}

// Hands every complete line of `data` to the reader; at the end of input the
// unterminated rest is a line too. Returns the bytes consumed.
class LineSplitter {
 public:
  explicit LineSplitter(ZoneLineReader& reader) : reader_(reader) {}

  Result<size_t> feed(std::string_view data, bool atEnd) {
    size_t start = 0;
    while (start < data.size()) {
      const void* found = std::memchr(data.data() + start, '\n', data.size() - start);
      if (!found) break;
      size_t end = size_t(static_cast<const char*>(found) - data.data());
      ++lineNumber_;
      if (end - start + 1 > kMaxZoneLine) return std::unexpected(tooLong(lineNumber_));
      emit(data.substr(start, end - start));
      start = end + 1;
    }
    size_t pending = data.size() - start;
    if (pending > kMaxZoneLine) return std::unexpected(tooLong(lineNumber_ + 1));
    if (atEnd && pending > 0) {
      ++lineNumber_;
      emit(data.substr(start));
      start = data.size();
    }
    return start;
  }

 private:
  void emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader_.line(line);
  }

  ZoneLineReader& reader_;
  size_t lineNumber_ = 0;
};

Error errnoError(std::string_view what, const fs::path& path, int err) {
  return Error{fmt::format("{} {}: {}", what, path.string(), sys::errnoText(err))};
}

// Reads the file block by block; a partial line moves to the front of the
// buffer, so memory stays one block plus one line.
std::optional<Error> readLines(int fd, const fs::path& path, ZoneLineReader& reader) {
  LineSplitter splitter(reader);
  std::string buffer(kBlockSize + kMaxZoneLine, '\0');
  size_t filled = 0;
  while (true) {
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errnoError("reading", path, errno);
    filled += size_t(n);
    bool atEnd = n == 0;
    auto used = splitter.feed(std::string_view(buffer.data(), filled), atEnd);
    if (!used) return Error{fmt::format("reading {}: {}", path.string(), used.error().message)};
    if (atEnd) return std::nullopt;
    std::memmove(buffer.data(), buffer.data() + *used, filled - *used);
    filled -= *used;
  }
}

}  // namespace

ZoneParse parseZoneFileKeepingPartial(const fs::path& path) {
  sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ZoneParse{{}, errnoError("open", path, errno)};
  ZoneLineReader reader;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    // Capped: long TXT data or comments make the guess far too high.
    reader.reserve(std::min(size_t(st.st_size) / kBytesPerRecordGuess, kMaxReserve));
  }
  auto error = readLines(fd.get(), path, reader);
  return ZoneParse{reader.take(), std::move(error)};
}

Result<Records> ParseZoneFile(const fs::path& path) {
  auto parsed = parseZoneFileKeepingPartial(path);
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  return std::move(parsed.records);
}

ZoneParse parseZoneText(std::string_view text) {
  ZoneLineReader reader;
  LineSplitter splitter(reader);
  auto used = splitter.feed(text, true);
  ZoneParse out{reader.take(), std::nullopt};
  if (!used) out.error = used.error();
  return out;
}

}  // namespace quorvane::zones
