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
  None,          // stdout and stderr go to /dev/null
  Stdout,        // stdout captured, stderr to /dev/null
  Combined,      // stdout and stderr captured together, in the order written
  Lines,         // stdout handed to onLine line by line, stderr to /dev/null
  CombinedLines  // stdout and stderr together, handed to onLine line by line
};

// Longest line handed to onLine; the rest of a longer line is dropped.
inline constexpr size_t kMaxOutputLine = 64 * 1024;

// Members default-initialized so designated initializers may name only some.
struct ProcessSpec {
  std::vector<std::string> argv{};  // argv[0] found on PATH (plus /usr/sbin and /sbin)
  Capture capture = Capture::Stdout;
  std::vector<std::pair<std::string, std::string>>
      extraEnv{};                                        // added to the service's environment
  std::optional<std::chrono::milliseconds> timeLimit{};  // killed when exceeded
  std::shared_ptr<CancelSignal> cancel{};                // killed when fired
  std::function<void(std::string_view line)>
      onLine{};  // Capture::Lines: each stdout line, without "\n"
};

struct ProcessResult {
  int exitCode = 0;
  int signal = 0;
  bool timedOut = false;
  bool cancelled = false;
  std::string output;  // captured text (empty for Capture::None and Capture::Lines)

  bool ok() const { return signal == 0 && exitCode == 0 && !timedOut && !cancelled; }
  // "exit status 1", "signal: killed"; empty when ok().
  std::string exitErrorText() const;
};

// The error is a start error (program not found, not executable), distinct
// from exit statuses, e.g. exec: "foo": executable file not found in $PATH
Result<ProcessResult> run(const ProcessSpec& job);

// Where argv[0] would be found: itself when it holds a "/", else the first
// executable regular file in PATH, then /usr/local/sbin, /usr/sbin, /sbin.
std::optional<std::filesystem::path> lookPath(std::string_view program);

// Convenience for callers that only need "ran and exited 0, else this text":
// the start error, or the trimmed output, or the exit error text.
std::string failureText(const Result<ProcessResult>& result);

}  // namespace quorvane::sys
