#include "access/firewall.hpp"

#include <initializer_list>

#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::firewall {
namespace {

constexpr std::initializer_list<const char*> kTools = {"iptables", "ip6tables"};

std::vector<std::string> command(const std::string& tool, std::initializer_list<std::string> args) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args);
  return argv;
}

Result<sys::ProcessResult> runTool(std::vector<std::string> argv, sys::Capture capture) {
  return sys::run({.argv = std::move(argv), .capture = capture});
}

// Runs without capturing; true when the program started and exited 0.
bool succeeds(std::vector<std::string> argv) {
  auto result = runTool(std::move(argv), sys::Capture::None);
  return result && result->ok();
}

// Runs with stdout and stderr together; on failure the trimmed output
// (empty when the program could not start).
Result<void> runCaptured(std::vector<std::string> argv) {
  auto result = runTool(std::move(argv), sys::Capture::Combined);
  if (result && result->ok()) return {};
  return fail(result ? std::string(sys::trimSpace(result->output)) : std::string());
}

std::vector<std::string> jumpCommand(const std::string& tool, const char* op,
                                     const std::string& port) {
  return command(tool, {op, "INPUT", "-p", "tcp", "--dport", port, "-j", kChain});
}

}  // namespace

Result<void> Manager::EnsureAndApply(bool enabled, const std::vector<std::string>& allowed) {
  std::lock_guard lock(mutex_);
  for (const std::string tool : kTools) {
    if (auto applied = applyWith(tool, enabled, allowed); !applied) return applied;
  }
  return {};
}

Result<void> Manager::applyWith(const std::string& tool, bool enabled,
                                const std::vector<std::string>& allowed) {
  succeeds(command(tool, {"-N", kChain}));  // usually exists already
  if (auto emptied = runCaptured(command(tool, {"-F", kChain})); !emptied) {
    return fail(tool + " flush chain: " + emptied.error().message);
  }
  // A list of only empty entries still switches the restriction on: it
  // closes the ports to every source.
  if (enabled && !allowed.empty()) {
    for (const auto& entry : allowed) {
      if (entry.empty()) continue;
      auto added = runCaptured(command(tool, {"-A", kChain, "-s", entry, "-j", "ACCEPT"}));
      if (!added) return fail(tool + " add ACCEPT " + entry + ": " + added.error().message);
    }
    if (auto dropped = runCaptured(command(tool, {"-A", kChain, "-j", "DROP"})); !dropped) {
      return fail(tool + " add DROP: " + dropped.error().message);
    }
  } else {
    succeeds(command(tool, {"-A", kChain, "-j", "ACCEPT"}));
  }
  return ensureJumps(tool);
}

Result<void> Manager::ensureJumps(const std::string& tool) {
  for (const auto& port : ports_) {
    if (succeeds(jumpCommand(tool, "-C", port))) continue;
    if (auto inserted = runCaptured(jumpCommand(tool, "-I", port)); !inserted) {
      return fail(tool + " add INPUT jump port " + port + ": " + inserted.error().message);
    }
  }
  return {};
}

void Manager::Flush() {
  std::lock_guard lock(mutex_);
  for (const std::string tool : kTools) flushWith(tool);
}

void Manager::flushWith(const std::string& tool) {
  for (const auto& port : ports_) {
    // Jumps may have been duplicated by hand: delete until none is left.
    while (succeeds(jumpCommand(tool, "-D", port))) {
    }
  }
  succeeds(command(tool, {"-F", kChain}));
  succeeds(command(tool, {"-X", kChain}));
}

std::string Manager::Status() const {
  auto result =
      runTool(command("iptables", {"-L", kChain, "-n", "--line-numbers"}), sys::Capture::Stdout);
  if (!result) return "unavailable: " + result.error().message;
  if (!result->ok()) return "unavailable: " + result->exitErrorText();
  return std::string(sys::trimSpace(result->output));
}

}  // namespace quorvane::firewall
