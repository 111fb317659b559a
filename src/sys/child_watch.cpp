#include "sys/child_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

namespace quorvane::sys {
namespace {

using Clock = std::chrono::steady_clock;

// glibc 2.36 declares pidfd_open without C linkage, so the system call is
// made directly. A pidfd becomes readable when the child exits; without one
// (old kernels) exits are noticed by polling.

// How often cancellation is looked at: CancelSignal has no descriptor to poll.
constexpr std::chrono::milliseconds kCancelPollInterval{50};

// Collects output in the shape the caller asked for.
class OutputSink {
 public:
  explicit OutputSink(const ProcessSpec& job) : job_(job) {}

  void append(std::string_view chunk) {
    if (job_.capture == Capture::Chunks) {
      if (job_.onChunk) job_.onChunk(chunk);
      return;
    }
    if (job_.capture != Capture::Lines && job_.capture != Capture::CombinedLines) {
      size_t room = kMaxCapturedOutput - text_.size();
      if (chunk.size() > room) cut_ = true;
      text_.append(chunk.substr(0, room));
      return;
    }
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      std::string_view piece = chunk.substr(0, nl);
      if (!skipping_) pending_.append(piece.substr(0, kMaxOutputLine - pending_.size()));
      if (nl == std::string_view::npos) {
        // A line that never ends must not grow without bound: hand over what
        // fits and drop the rest up to its line feed.
        if (pending_.size() >= kMaxOutputLine && !skipping_) {
          emit(pending_);
          pending_.clear();
          skipping_ = true;
        }
        return;
      }
      if (!skipping_) emit(pending_);
      pending_.clear();
      skipping_ = false;
      chunk.remove_prefix(nl + 1);
    }
  }

  bool cut() const { return cut_; }

  std::string finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
    return std::move(text_);
  }

 private:
  void emit(std::string_view line) {
    if (job_.onLine) job_.onLine(line);
  }

  bool skipping_ = false;
  bool cut_ = false;

  const ProcessSpec& job_;
  std::string text_;
  std::string pending_;
};

class ChildWatch {
 public:
  ChildWatch(pid_t pid, UniqueFd output, const ProcessSpec& job)
      : pid_(pid), output_(std::move(output)), job_(job), sink_(job) {
    // O_CLOEXEC is implied for pidfds.
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (job.timeLimit) deadline_ = Clock::now() + *job.timeLimit;
  }

  ProcessResult wait() {
    while (!exited_) step();
    drainOutput();
    ProcessResult result = reap();
    result.outputCut = sink_.cut();
    result.output = sink_.finish();
    return result;
  }

 private:
  void step() {
    enforceLimits();
    pollfd fds[2];
    nfds_t count = 0;
    int outputIndex = -1;
    if (output_.valid()) {
      outputIndex = static_cast<int>(count);
      fds[count++] = {output_.get(), POLLIN, 0};
    }
    if (pidfd_.valid()) fds[count++] = {pidfd_.get(), POLLIN, 0};
    int ready = ::poll(fds, count, pollTimeoutMs());
    if (ready > 0 && outputIndex >= 0 && fds[outputIndex].revents != 0) readOnce();
    exited_ = hasExited();
  }

  // The child is killed, with its process group, once per run.
  void enforceLimits() {
    if (killed_ || hasExited()) return;
    if (job_.cancel && job_.cancel->fired()) {
      cancelled_ = true;
    } else if (deadline_ && Clock::now() >= *deadline_) {
      timedOut_ = true;
    } else {
      return;
    }
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    killed_ = true;
  }

  int pollTimeoutMs() const {
    // Without a pidfd or an open pipe, exits are noticed by looking again.
    std::optional<Clock::duration> wait;
    if (!pidfd_.valid()) wait = kCancelPollInterval;
    if (job_.cancel && !killed_) wait = kCancelPollInterval;
    if (deadline_ && !killed_) {
      auto left = std::max(*deadline_ - Clock::now(), Clock::duration::zero());
      wait = wait ? std::min(*wait, left) : left;
    }
    if (!wait) return -1;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
  }

  // False when nothing more can be read now; end of file or an error also
  // closes the pipe.
  bool readOnce() {
    char buffer[16384];
    ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
    if (n > 0) {
      sink_.append(std::string_view(buffer, static_cast<size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && errno == EAGAIN) return false;
    output_.reset();
    return false;
  }

  // What the child wrote before it exited is already in the pipe; a
  // grandchild holding the pipe open must not keep us waiting.
  void drainOutput() {
    if (!output_.valid()) return;
    ::fcntl(output_.get(), F_SETFL, ::fcntl(output_.get(), F_GETFL) | O_NONBLOCK);
    while (output_.valid() && readOnce()) {
    }
    output_.reset();
  }

  bool hasExited() const {
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 || info.si_pid == pid_;
  }

  ProcessResult reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
      result.exitCode = -1;
    } else {
      result.exitCode = WEXITSTATUS(status);
    }
    result.timedOut = timedOut_;
    result.cancelled = cancelled_;
    return result;
  }

  const pid_t pid_;
  UniqueFd output_;
  UniqueFd pidfd_;
  const ProcessSpec& job_;
  OutputSink sink_;
  std::optional<Clock::time_point> deadline_;
  bool exited_ = false;
  bool killed_ = false;
  bool timedOut_ = false;
  bool cancelled_ = false;
};

}  // namespace

ProcessResult watchChild(pid_t pid, UniqueFd output, const ProcessSpec& job) {
  return ChildWatch(pid, std::move(output), job).wait();
}

}  // namespace quorvane::sys
