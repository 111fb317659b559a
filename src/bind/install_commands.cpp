/*
 * Runs the installer's external commands and writes its files, reporting through Result so that a
 * step can pass a failure straight on. runCmd copies command output into the installer's log,
 * while runSilent captures none; both turn the process outcome into a Result with exitResult.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bind/install_steps.hpp"
#include "sys/errno_text.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

// An error from sys::run is passed on as it is; a process that ran but did not end well becomes an
// error carrying its exit text.
Result<void> exitResult(const Result<sys::ProcessResult>& ran) {
  if (!ran) return std::unexpected(ran.error());
  if (!ran->ok()) return fail(ran->exitErrorText());
  return {};
}

}  // namespace

Result<void> runCmd(Installer& installer, std::vector<std::string> argv, const Info& profile) {
  sys::ProcessSpec job{.argv = std::move(argv),
                       .capture = sys::Capture::CombinedLines,
                       .timeLimit = sys::limits::kPackages};
  if (profile.Family == "debian")
    job.extraEnv = {{"DEBIAN_FRONTEND", "noninteractive"}, {"APT_LISTCHANGES_FRONTEND", "none"}};
  job.onLine = [&installer](std::string_view line) {
    std::string_view trimmed = sys::trimSpace(line);
    if (!trimmed.empty()) installer.log("  " + std::string(trimmed));
  };
  return exitResult(sys::run(job));
}

Result<void> runSilent(std::vector<std::string> argv) {
  return exitResult(sys::run({.argv = std::move(argv),
                              .capture = sys::Capture::None,
                              .timeLimit = sys::limits::kServiceControl}));
}

// The temporary file lies beside the target, so the rename stays within one directory and swaps
// the file in one step: a reader sees the old text or the new, not a part.
Result<void> writeFile(const std::filesystem::path& path, const std::string& text) {
  std::string temp = path.string() + ".quorv.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open " + temp + ": " + sys::errnoText(errno));
  size_t done = 0;
  while (done < text.size()) {
    // write may accept fewer bytes than asked: if 6 of 10 go out, done becomes 6 and the next pass
    // sends the other 4.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlink can change errno.
      std::string why = sys::errnoText(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("write " + temp + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  // The umask must not narrow what BIND and its tools need to read.
  ::fchmod(fd, 0644);
  // Flushed before the rename, so that a crash does not leave the final name on data that never
  // reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string why = sys::errnoText(errno);
    ::unlink(temp.c_str());
    return fail("write " + temp + ": " + why);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = sys::errnoText(errno);
    ::unlink(temp.c_str());
    return fail("rename " + temp + " " + path.string() + ": " + why);
  }
  return {};
}

bool dnsWorks(const std::string& host) {
  // getent resolves through the host's resolver configuration (nsswitch,
  // resolv.conf) like any program would; the time limit kills a stuck lookup.
  auto ran = sys::run({.argv = {"getent", "ahosts", host},
                       .capture = sys::Capture::None,
                       .timeLimit = sys::limits::kResolve});
  return ran && ran->ok();
}

}  // namespace quorvane::bind
