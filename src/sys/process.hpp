#pragma once
// The one way the service runs outside programs: an argument vector (never a
// shell), PATH lookup, the service's environment plus additions, captured
// output, a time limit and cancellation. Safe to call from many threads.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"

namespace quorvane::sys {

enum class Capture {
  None,           // stdout and stderr go to /dev/null
  Stdout,         // stdout captured, stderr to /dev/null
  Combined,       // stdout and stderr captured together, in the order written
  Lines,          // stdout handed to onLine line by line, stderr to /dev/null
  CombinedLines,  // stdout and stderr together, handed to onLine line by line
  Chunks          // stdout handed to onChunk as it is read, stderr to /dev/null
};

// Longest line handed to onLine; the rest of a longer line is dropped.
inline constexpr size_t kMaxOutputLine = 64 * 1024;
// Most output kept for Capture::Stdout and Capture::Combined; the child's
// further output is read and dropped, so it never blocks on a full pipe.
inline constexpr size_t kMaxCapturedOutput = 4 * 1024 * 1024;

// Time limits by kind of program. Nothing the service runs may hold a lock
// or a request thread forever: a child still running at its limit is
// killed together with its process group.
namespace limits {
using std::chrono::minutes;
using std::chrono::seconds;
inline constexpr seconds kDefault{30};
inline constexpr seconds kChecker{30};          // named-checkzone, named-checkconf
inline constexpr seconds kControl{30};          // rndc: a stuck control channel
inline constexpr seconds kServiceControl{120};  // systemctl: start and stop wait for the unit
inline constexpr seconds kQuery{10};            // dig, journalctl, df, key and status tools
inline constexpr seconds kResolve{5};           // getent: one name resolution
inline constexpr seconds kFirewall{30};         // iptables, ip6tables
inline constexpr minutes kPackages{30};         // apt-get or dnf installing BIND
inline constexpr minutes kArchive{30};          // tar writing the backup
}  // namespace limits

// Members default-initialized so designated initializers may name only some.
struct ProcessSpec {
  std::vector<std::string> argv{};  // argv[0] found on PATH (plus /usr/sbin and /sbin)
  Capture capture = Capture::Stdout;
  std::vector<std::pair<std::string, std::string>>
      extraEnv{};  // added to the service's environment
  // Killed with its process group when exceeded. Only a program that runs
  // until it is cancelled (a followed log) goes without one.
  std::optional<std::chrono::milliseconds> timeLimit = limits::kDefault;
  std::shared_ptr<CancelSignal> cancel{};  // killed when fired
  std::function<void(std::string_view line)>
      onLine{};  // Capture::Lines: each stdout line, without "\n"
  // Capture::Chunks: raw stdout bytes; the program waits while this runs.
  std::function<void(std::string_view chunk)> onChunk{};
};

struct ProcessResult {
  int exitCode = 0;
  int signal = 0;
  bool timedOut = false;
  bool cancelled = false;
  bool outputCut = false;  // more than kMaxCapturedOutput was written
  std::string output;      // captured text (empty for Capture::None and Capture::Lines)
  std::string program;     // argv[0], for messages
  std::optional<std::chrono::milliseconds> timeLimit{};

  bool ok() const { return signal == 0 && exitCode == 0 && !timedOut && !cancelled; }
  // "exit status 1", "signal: killed", "named-checkzone timed out after 30 s";
  // empty when ok().
  std::string exitErrorText() const;
};

// The error is a start error (program not found, not executable), distinct
// from exit statuses, e.g. exec: "foo": executable file not found in $PATH
Result<ProcessResult> run(const ProcessSpec& job);

// Where argv[0] would be found: itself when it holds a "/", else the first
// executable regular file in PATH, then /usr/local/sbin, /usr/sbin, /sbin.
std::optional<std::filesystem::path> lookPath(std::string_view program);

// Convenience for callers that only need "ran and exited 0, else this text":
// the start error, or the time-out, or the trimmed output, or the exit error
// text.
std::string failureText(const Result<ProcessResult>& result);

// "named-checkzone timed out after 30 s"
std::string timeoutText(std::string_view program, std::chrono::milliseconds limit);

}  // namespace quorvane::sys
