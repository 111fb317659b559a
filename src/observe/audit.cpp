#include "observe/audit.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/json.hpp"
#include "observe/audit_json.hpp"
#include "observe/audit_tail.hpp"
#include "sys/make_dirs.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::audit {
namespace {

constexpr int kDefaultTail = 100;

void appendLine(int fd, std::string_view line) {
  // One write per line: appends from other writers cannot split it.
  while (!line.empty()) {
    ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void Logger::Log(Entry entry) {
  if (!entry.timestamp) entry.timestamp = Timestamp::nowLocal();
  if (entry.user.empty()) entry.user = "system";
  std::string line = json::serialize(toJson(entry));
  line += '\n';

  std::lock_guard lock(mutex_);
  if (path_.has_parent_path() && !sys::makeDirs(path_.parent_path(), 0755)) return;
  sys::UniqueFd file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640));
  if (file.get() < 0) return;
  appendLine(file.get(), line);
}

Result<std::vector<Entry>> Logger::Tail(int n) {
  if (n <= 0) n = kDefaultTail;
  std::lock_guard lock(mutex_);
  sys::UniqueFd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::vector<Entry>{};
    return fail("open " + path_.string() + ": " + sys::errnoText(errno));
  }
  auto lines = lastLines(file.get(), static_cast<std::size_t>(n));
  if (!lines) return failWrapped("reading audit log", lines.error());
  std::vector<Entry> entries;
  entries.reserve(lines->size());
  for (const auto& line : *lines) {
    auto value = json::parse(line);
    if (!value) continue;
    if (auto entry = entryFromJson(*value)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace quorvane::audit
