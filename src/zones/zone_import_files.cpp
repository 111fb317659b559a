/*
 * Finds entries with the zone suffix below a directory and opens single files for reading, with
 * limits on both. Walk goes depth first and parts what it meets into files to read and entries to
 * list with a reason; findZoneFiles then orders both lists by path. readZoneCandidate tests the
 * type again on the opened descriptor, because an entry may have changed since the walk. The
 * object it returns owns that descriptor, and pinnedPath names it for another program.
 */
#include "zones/zone_import_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sys/errno_text.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

bool endsWithZoneSuffix(std::string_view text) {
  if (text.size() < kZoneFileSuffix.size()) return false;
  auto tail = text.substr(text.size() - kZoneFileSuffix.size());
  return std::ranges::equal(tail, kZoneFileSuffix, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

std::string_view kindName(fs::file_type type) {
  switch (type) {
    case fs::file_type::symlink: return "a symbolic link (not followed)";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block: return "a block device";
    case fs::file_type::character: return "a character device";
    case fs::file_type::directory: return "a directory";
    default: return "not a regular file";
  }
}

// One walk per object: the deadline runs from construction and the entry count spans all levels.
// It keeps references to the directory and the limits, so both must outlive it.
class Walk {
 public:
  Walk(const fs::path& top, const WalkLimits& limits)
      : top_(top), limits_(limits), deadline_(Clock::now() + limits.time) {}

  Result<void> visit(const fs::path& dir, int depth) {
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // A directory that cannot be opened counts as empty, so one unreadable branch does not end the
    // scan. Only a limit does that.
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return {};
      // Every entry counts, whatever its type or suffix, because the limit bounds the work and not
      // the finds.
      if (auto within = countEntry(); !within) return within;
      std::error_code typeError;
      // symlink_status describes the link itself, so a link to a directory is not entered and
      // cannot lead the walk in circles.
      fs::file_type type = it->symlink_status(typeError).type();
      if (typeError) continue;
      if (type == fs::file_type::directory) {
        // The start directory is level 0. With a limit of 2, levels 1 and 2 are entered and a
        // directory at level 3 fails the whole walk, even if it holds no zone file.
        if (depth + 1 > limits_.depth)
          return fail(ErrorKind::Invalid,
                      fmt::format("{} lies more than {} directory levels below {}; scan a "
                                  "directory nearer to the zone files",
                                  it->path().string(), limits_.depth, top_.string()));
        if (auto inner = visit(it->path(), depth + 1); !inner) return inner;
        continue;
      }
      std::string path = it->path().string();
      if (!endsWithZoneSuffix(path)) continue;
      if (type == fs::file_type::regular)
        found.regular.push_back(std::move(path));
      else
        found.skipped.push_back({std::move(path), std::string(kindName(type)) + ", not read"});
    }
    return {};
  }

  ZoneFiles found;

 private:
  Result<void> countEntry() {
    if (++entries_ > limits_.entries)
      return fail(ErrorKind::Invalid,
                  fmt::format("{} holds more than {} entries; scan a smaller directory",
                              top_.string(), limits_.entries));
    // The steady clock keeps changes of the system time from moving the deadline, which is looked
    // at once per entry.
    if (Clock::now() > deadline_)
      return fail(
          ErrorKind::Invalid,
          fmt::format("scanning {} took longer than {} s; scan a smaller directory", top_.string(),
                      std::chrono::duration_cast<std::chrono::seconds>(limits_.time).count()));
    return {};
  }

  const fs::path& top_;
  const WalkLimits& limits_;
  Clock::time_point deadline_;
  std::size_t entries_ = 0;
};

}  // namespace

Result<void> checkPathInput(std::string_view path) {
  bool control = std::ranges::any_of(
      path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (control) return fail(ErrorKind::Invalid, "path must not contain control characters or NUL");
  return {};
}

Result<ZoneFiles> findZoneFiles(const fs::path& dir, const WalkLimits& limits) {
  Walk walk(dir, limits);
  // A failed walk returns only its error; what was found until then is dropped.
  if (auto done = walk.visit(dir, 0); !done) return std::unexpected(done.error());
  std::ranges::sort(walk.found.regular);
  std::ranges::sort(walk.found.skipped, {}, &SkippedFile::file);
  return std::move(walk.found);
}

std::string OpenedZoneFile::pinnedPath() const {
  // The process number is spelled out because "self" would mean the checker's own process once it
  // opens the path. The path holds only while this object keeps the descriptor open.
  return fmt::format("/proc/{}/fd/{}", ::getpid(), fd.get());
}

Result<OpenedZoneFile> readZoneCandidate(const fs::path& file, std::uintmax_t maxBytes) {
  // Non-blocking, so a FIFO put in the file's place cannot hold the open.
  OpenedZoneFile opened{
      sys::UniqueFd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)), {}};
  if (!opened.fd.valid()) {
    // O_NOFOLLOW makes open fail with ELOOP when the last path element is a symbolic link.
    if (errno == ELOOP) return fail(ErrorKind::Invalid, "a symbolic link (not followed), not read");
    return std::unexpected(sys::errnoError("open", file, errno));
  }
  struct stat st {};
  // Asked of the descriptor and not the path, so type and size belong to the very file that is
  // read below.
  if (::fstat(opened.fd.get(), &st) != 0)
    return std::unexpected(sys::errnoError("stat", file, errno));
  if (!S_ISREG(st.st_mode)) return fail(ErrorKind::Invalid, "not a regular file, not read");
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
    return fail(ErrorKind::Invalid, fmt::format("larger than {} bytes, not read", maxBytes));
  // The size just checked caps the read: a file that grows meanwhile is cut there, and one that
  // shrinks ends the loop at n == 0, after which the text is trimmed to the bytes received.
  opened.text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < opened.text.size()) {
    ssize_t n = ::pread(opened.fd.get(), opened.text.data() + got, opened.text.size() - got,
                        static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(sys::errnoError("read", file, errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  opened.text.resize(got);
  return opened;
}

}  // namespace quorvane::zones
