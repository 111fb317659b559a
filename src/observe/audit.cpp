/*
 * Appends audit entries as JSON lines to a file rotated by size, and reads the latest ones back.
 * Log completes, caps and serializes the entry before it takes the lock; under the lock, append
 * makes the directory, rotates and writes, and an error goes to noteFailure instead of the caller.
 * Tail holds the same mutex, so a rotation by this Logger cannot move files while it walks them.
 * The file is opened anew for each append, so no descriptor outlives a rename.
 */
#include "observe/audit.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "core/json.hpp"
#include "observe/audit_json.hpp"
#include "observe/audit_tail.hpp"
#include "sys/make_dirs.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::audit {
namespace {

constexpr int kDefaultTail = 100;

Result<void> appendLine(int fd, std::string_view line, const std::filesystem::path& path) {
  // One write per line: appends from other writers cannot split it.
  while (!line.empty()) {
    // A short write is not an error: the bytes taken are cut off the front and the loop sends the
    // rest.
    ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(sys::errnoError("write", path, errno));
    // Without this a write that takes nothing would repeat forever.
    if (written == 0) return fail("write " + path.string() + ": nothing written");
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Cuts text to at most max bytes on a UTF-8 character boundary and marks the cut.
void cap(std::string& text, std::size_t max) {
  // The mark counts towards the limit: a user name over 256 bytes keeps at most 253 and gets
  // "...". The limit must be at least 3, or the subtraction below would wrap around. text[keep] is
  // the first byte dropped; while it is a UTF-8 continuation byte the cut moves back, so no
  // character is left in half.
  if (text.size() <= max) return;
  constexpr std::string_view kMark = "...";
  std::size_t keep = max - kMark.size();
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  text.resize(keep);
  text += kMark;
}

void capFields(Entry& entry) {
  cap(entry.user, kMaxUserBytes);
  for (auto* field :
       {&entry.ip, &entry.action, &entry.zone, &entry.recordName, &entry.recordType, &entry.detail})
    cap(*field, kMaxFieldBytes);
}

}  // namespace

std::filesystem::path Logger::copyPath(int index) const {
  return path_.string() + "." + std::to_string(index);
}

void Logger::rotateIfFull(std::uintmax_t size, std::size_t adding) {
  // A line that exactly reaches maxBytes still fits. An empty file is not rotated, so a line
  // larger than the limit is written without pushing out a copy.
  if (size == 0 || size + adding <= rotation_.maxBytes) return;
  std::error_code ignored;
  // The oldest copy goes first and the others move from the highest number down, so no rename
  // overwrites a copy still needed: with 5 copies, .5 is removed, .4 becomes .5, and so on to .1.
  // Copies that do not exist yet only set the ignored error.
  std::filesystem::remove(copyPath(rotation_.keptCopies), ignored);
  for (int i = rotation_.keptCopies - 1; i >= 1; --i)
    std::filesystem::rename(copyPath(i), copyPath(i + 1), ignored);
  if (rotation_.keptCopies >= 1)
    std::filesystem::rename(path_, copyPath(1), ignored);
  else
    std::filesystem::remove(path_, ignored);
}

void Logger::Log(Entry entry) {
  if (!entry.timestamp) entry.timestamp = Timestamp::nowLocal();
  if (entry.user.empty()) entry.user = "system";
  capFields(entry);
  std::string line = json::serialize(toJson(entry));
  // JSON escapes line breaks inside strings, so this one alone ends the entry.
  line += '\n';

  std::lock_guard lock(mutex_);
  if (auto written = append(line); !written) {
    noteFailure(written.error());
  } else {
    lastWriteFailed_ = false;
  }
}

// Called with the lock held.
Result<void> Logger::append(const std::string& line) {
  if (path_.has_parent_path()) {
    if (auto dir = sys::makeDirs(path_.parent_path(), 0755); !dir)
      return failWrapped("audit directory", dir.error());
  }
  std::error_code sizeError;
  auto size = std::filesystem::file_size(path_, sizeError);
  // A size that cannot be read, as for a file not yet created, means no rotation; open then
  // creates the file.
  if (!sizeError) rotateIfFull(size, line.size());
  sys::UniqueFd file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640));
  if (file.get() < 0) return std::unexpected(sys::errnoError("open", path_, errno));
  return appendLine(file.get(), line, path_);
}

// Called with the lock held.
void Logger::noteFailure(const Error& error) {
  ++health_.failures;
  health_.lastError = error.message;
  health_.lastFailure = Timestamp::nowUTC();
  // Once per run of failures: a full disk must not flood standard error too.
  if (!lastWriteFailed_) {
    std::string report = "audit: entry lost: " + error.message + "\n";
    // Standard error is the last place left to tell; a failure there has no one to hear it.
    (void)!::write(2, report.data(), report.size());
  }
  lastWriteFailed_ = true;
}

WriteHealth Logger::health() const {
  std::lock_guard lock(mutex_);
  return health_;
}

Result<std::vector<Entry>> Logger::Tail(int n) {
  if (n <= 0) n = kDefaultTail;
  std::lock_guard lock(mutex_);
  std::vector<Entry> entries;
  // Each further copy is asked only for what is still missing: 40 entries found of 100 leave 60 to
  // look for.
  for (int copy = 0; copy <= rotation_.keptCopies && entries.size() < std::size_t(n); ++copy) {
    auto path = copy == 0 ? path_ : copyPath(copy);
    sys::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
      // The first missing file ends the walk with what was found so far; other open errors fail
      // the whole read.
      if (errno == ENOENT) break;
      return fail("open " + path.string() + ": " + sys::errnoText(errno));
    }
    auto lines = lastLines(file.get(), static_cast<std::size_t>(n) - entries.size());
    if (!lines) return failWrapped("reading audit log", lines.error());
    for (const auto& line : *lines) {
      auto value = json::parse(line);
      if (!value) continue;
      if (auto entry = entryFromJson(*value)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace quorvane::audit
