#include "observe/audit_tail.hpp"
#include "sys/errno_text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace quorvane::audit {
namespace {

class LineCollector {
 public:
  explicit LineCollector(std::size_t wanted) : wanted_(wanted) {}

  // Takes one complete line; false once enough lines are kept.
  bool take(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines_.push_back(std::move(line));
    return lines_.size() < wanted_;
  }

  std::vector<std::string> release() { return std::move(lines_); }

 private:
  std::size_t wanted_;
  std::vector<std::string> lines_;
};

Result<void> readBlock(int fd, off_t at, std::string& block) {
  std::size_t done = 0;
  while (done < block.size()) {
    ssize_t got =
        ::pread(fd, block.data() + done, block.size() - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(sys::errnoText(errno));
    // The file shrank under us; what was read is all there is.
    if (got == 0) {
      block.resize(done);
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> lastLines(int fd, std::size_t n, std::size_t blockSize) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(sys::errnoText(errno));
  LineCollector collector(n);
  if (n == 0) return collector.release();
  // The end of the line whose start is not read yet; once it grows too long
  // the line is skipped, and only its start still has to be found.
  std::string pending;
  bool skipping = false;
  std::string block;
  for (off_t pos = st.st_size; pos > 0;) {
    auto size = static_cast<std::size_t>(std::min<off_t>(pos, static_cast<off_t>(blockSize)));
    pos -= static_cast<off_t>(size);
    block.assign(size, '\0');
    if (auto read = readBlock(fd, pos, block); !read) return std::unexpected(read.error());
    std::string_view rest(block);
    for (auto newline = rest.rfind('\n'); newline != std::string_view::npos;
         newline = rest.rfind('\n')) {
      std::string_view start = rest.substr(newline + 1);
      bool tooLong = skipping || start.size() + pending.size() >= kMaxAuditLine;
      if (!tooLong && !collector.take(std::string(start) + pending)) return collector.release();
      pending.clear();
      skipping = false;
      rest = rest.substr(0, newline);
    }
    if (!skipping) pending.insert(0, rest);
    if (pending.size() >= kMaxAuditLine) {
      pending.clear();
      skipping = true;
    }
  }
  if (!skipping) collector.take(std::move(pending));
  return collector.release();
}

}  // namespace quorvane::audit
