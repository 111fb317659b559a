/*
 * Starts one program with posix_spawn and turns its end into a result or an error text. run
 * resolves the program, opens a pipe if output is wanted, prepares the child's descriptors,
 * signals and environment, and hands the pid and the pipe's read end to watchChild, whose result
 * it completes with the program name and limit. Failures before the child runs come back as
 * errors; how the child ended is in ProcessResult, which exitErrorText and failureText put into
 * words.
 */
#include "sys/process.hpp"
#include "sys/errno_text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys/child_watch.hpp"
#include "sys/text.hpp"
#include "sys/unique_fd.hpp"

extern char** environ;

namespace quorvane::sys {
namespace fs = std::filesystem;

namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because execute permission on a directory only means it may be searched.
bool isExecutableFile(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The service's environment with extraEnv laid over it.
std::vector<std::string> buildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    std::string_view key = item.substr(0, item.find('='));
    bool replaced = false;
    for (const auto& [k, v] : extra) replaced = replaced || k == key;
    // An inherited entry whose key is overridden is left out rather than kept beside the new one,
    // as getenv would return just one of the two. With LANG=de inherited and an extra LANG=C, the
    // child gets LANG=C alone.
    if (!replaced) env.emplace_back(item);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  return env;
}

// The result points into the given strings and ends with the null that argv and envp need, so
// texts must outlive it and stay unmodified until the spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  // A copy would destroy the same attributes and actions twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Clean signal mask, default dispositions, own process group (so a kill
  // reaches what the program started), stdin from /dev/null, nothing but
  // 0/1/2 inherited.
  void configure(int stdoutFd, int stderrFd) {
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr_, &empty);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    ::posix_spawnattr_setpgroup(&attr_, 0);
    ::posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added: both redirects must come before descriptors
    // from 3 up are closed, or the pipe would be gone before it is duplicated.
    redirect(1, stdoutFd);
    redirect(2, stderrFd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  void redirect(int target, int source) {
    if (source < 0) {
      ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
    } else {
      ::posix_spawn_file_actions_adddup2(&actions_, source, target);
    }
  }

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

Result<fs::path> resolveProgram(const std::string& program) {
  // A name with a slash is passed on unchecked; if it cannot be run, the error from posix_spawn
  // gives the cause.
  if (program.find('/') != std::string::npos) return fs::path(program);
  if (auto found = lookPath(program)) return *found;
  return fail("exec: \"" + program + "\": executable file not found in $PATH");
}

}  // namespace

std::optional<fs::path> lookPath(std::string_view program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) {
    fs::path p(program);
    return isExecutableFile(p) ? std::optional(p) : std::nullopt;
  }
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // Empty PATH entries, which shells take as the current directory, are skipped. /usr/bin::/sbin
    // gives /usr/bin and /sbin, after which the loop below adds /usr/local/sbin and /usr/sbin.
    if (!dir.empty()) dirs.emplace_back(dir);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  // BIND's daemon and other system tools live in the sbin directories.
  for (const char* extra : {"/usr/local/sbin", "/usr/sbin", "/sbin"}) {
    if (std::find(dirs.begin(), dirs.end(), extra) == dirs.end()) dirs.emplace_back(extra);
  }
  for (const auto& dir : dirs) {
    fs::path candidate = fs::path(dir) / program;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string timeoutText(std::string_view program, std::chrono::milliseconds limit) {
  auto ms = limit.count();
  std::string amount =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return std::string(program) + " timed out after " + amount;
}

std::string ProcessResult::exitErrorText() const {
  // Tested before the signal, because a child killed at its limit may carry one too and the
  // time-out says more.
  if (timedOut && timeLimit) return timeoutText(program, *timeLimit);
  if (signal != 0) {
    // Null for a number the C library has no text for; then the number itself is shown.
    const char* description = ::sigdescr_np(signal);
    return "signal: " + lowerFirst(description ? description : std::to_string(signal));
  }
  if (exitCode != 0) return "exit status " + std::to_string(exitCode);
  // Killed at the limit just as it was exiting on its own.
  if (timedOut || cancelled) return "signal: killed";
  return "";
}

Result<ProcessResult> run(const ProcessSpec& job) {
  if (job.argv.empty() || job.argv[0].empty()) return fail("exec: no command");
  auto program = resolveProgram(job.argv[0]);
  if (!program) return std::unexpected(program.error());

  UniqueFd readEnd, writeEnd;
  if (job.capture != Capture::None) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return fail("creating pipe: " + errnoText(errno));
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
  }
  SpawnSetup setup;
  bool combined = job.capture == Capture::Combined || job.capture == Capture::CombinedLines;
  setup.configure(writeEnd.get(), combined ? writeEnd.get() : -1);

  std::vector<std::string> argvTexts = job.argv;
  std::vector<std::string> envTexts = buildEnvironment(job.extraEnv);
  auto argvPtrs = pointers(argvTexts);
  auto envPtrs = pointers(envTexts);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, program->c_str(), setup.actions(), setup.attr(), argvPtrs.data(),
                          envPtrs.data());
  // The child has its own copy of the write end. While this one stayed open, reading the pipe
  // would never reach its end, even after the child exits.
  writeEnd.reset();
  if (err != 0) {
    return fail("fork/exec " + program->string() + ": " + errnoText(err));
  }
  ProcessResult result = watchChild(pid, std::move(readEnd), job);
  result.program = job.argv[0];
  result.timeLimit = job.timeLimit;
  return result;
}

std::string failureText(const Result<ProcessResult>& result) {
  if (!result) return result.error().message;
  if (result->ok()) return "";
  // Partial output of a timed-out program would hide the time limit, so it is passed over.
  if (result->timedOut) return result->exitErrorText();
  std::string_view trimmed = trimSpace(result->output);
  return trimmed.empty() ? result->exitErrorText() : std::string(trimmed);
}

}  // namespace quorvane::sys
