/*
 * Creates directory chains and reads whole files, turning failures into errors that name the path.
 */
#include "sys/make_dirs.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sys/unique_fd.hpp"

namespace quorvane::sys {
namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<void> makeDirs(const fs::path& path, mode_t mode) {
  if (path.empty() || isDirectory(path)) return {};
  fs::path parent = path.parent_path();
  // The root is its own parent, so the comparison ends the recursion. For "/a/b/c" with only "/a"
  // present, "/a/b" is made first.
  if (!parent.empty() && parent != path) {
    if (auto made = makeDirs(parent, mode); !made) return made;
  }
  // Another process may create the directory after the check above; EEXIST is then fine as long as
  // it is a directory.
  if (::mkdir(path.c_str(), mode) != 0 && !(errno == EEXIST && isDirectory(path))) {
    return std::unexpected(errnoError("mkdir", path.string(), errno));
  }
  return {};
}

Result<std::string> readFile(const fs::path& path, bool* notFound) {
  if (notFound) *notFound = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (notFound) *notFound = errno == ENOENT;
    return std::unexpected(errnoError("open", path.string(), errno));
  }
  std::string text;
  // A regular file's size is known: one allocation instead of a copy per doubling.
  struct stat st {};
  // The size is only a hint: the loop reads to end of file, so a file that grows meanwhile is
  // still read to its end.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) text.reserve(size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errnoError("read", path.string(), errno));
    text.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace quorvane::sys
