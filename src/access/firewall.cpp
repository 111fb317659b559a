/*
 * Applies the allow list to the host's filter tables by running iptables and ip6tables as child
 * processes. An apply splits the list by family, then for each table looks up the missing INPUT
 * jumps, writes the new rules to a temporary file and hands that to the restore tool. mutex_ is
 * held for a whole apply or flush, child processes included; stateMutex_ guards just the
 * remembered outcome, so NotInForce and InForce do not wait for a running tool. Where both are
 * held, mutex_ is taken first.
 */
#include "access/firewall.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>

#include "access/firewall_rules.hpp"
#include "sys/errno_text.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::firewall {
namespace {

struct Table {
  const char* tool;
  const char* restore;
  Family family;
};
constexpr Table kTables[] = {{"iptables", "iptables-restore", Family::IPv4},
                             {"ip6tables", "ip6tables-restore", Family::IPv6}};

std::vector<std::string> command(const std::string& tool, std::initializer_list<std::string> args) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args);
  return argv;
}

Result<sys::ProcessResult> runTool(std::vector<std::string> argv, sys::Capture capture) {
  return sys::run(
      {.argv = std::move(argv), .capture = capture, .timeLimit = sys::limits::kFirewall});
}

// Runs without capturing; true when the program started and exited 0.
bool succeeds(std::vector<std::string> argv) {
  auto result = runTool(std::move(argv), sys::Capture::None);
  return result && result->ok();
}

// Must describe the same jump that restoreText inserts (protocol, port, target). If the two drift
// apart, -C stops finding existing jumps and each apply inserts another one.
std::vector<std::string> jumpCommand(const std::string& tool, const char* op, std::uint16_t port) {
  return command(tool, {op, "INPUT", "-p", "tcp", "--dport", std::to_string(port), "-j", kChain});
}

// The restore tools read their rules from a file named on the command line.
class RulesFile {
 public:
  static Result<RulesFile> write(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / "quorvane-rules.XXXXXX").string();
    // mkostemp overwrites the X's in path with the name it chose, so path names the file only
    // after this call.
    sys::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.valid()) return fail("creating rules file: " + sys::errnoText(errno));
    // Takes over the name before the first write, so a failed write still removes the file on
    // return.
    RulesFile file(path);
    // write may accept fewer bytes than offered; the loop drops what was taken and goes on with
    // the rest.
    for (std::string_view left = text; !left.empty();) {
      ssize_t n = ::write(fd.get(), left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("writing rules file: " + sys::errnoText(errno));
      left.remove_prefix(static_cast<size_t>(n));
    }
    return file;
  }
  // The moved-from object is destroyed too; clearing its name keeps that destructor from deleting
  // the file the new owner still needs.
  RulesFile(RulesFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ~RulesFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  explicit RulesFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace

Result<void> Manager::EnsureAndApply(bool enabled, const std::vector<std::string>& allowed) {
  std::lock_guard lock(mutex_);
  auto split = splitAllowList(enabled, allowed);
  std::string problems;
  auto note = [&problems](const std::string& problem) {
    if (!problems.empty()) problems += "; ";
    problems += problem;
  };
  if (!split) {
    note(split.error().message);
  } else {
    for (const auto& table : kTables) {
      auto rules = restoreText(table.family, *split, missingJumps(table.tool));
      if (auto replaced = replaceChain(table.restore, rules); !replaced) {
        note(replaced.error().message);
        // One table's failure does not stop the other, and inForce_ keeps its earlier entry for
        // the failed one.
        continue;
      }
      std::lock_guard state(stateMutex_);
      (table.family == Family::IPv4 ? inForce_.ipv4 : inForce_.ipv6) =
          tableRules(table.family, *split);
    }
    if (enabled && !split->restricted)
      note("the allow list holds no address, so every source is admitted");
  }
  std::lock_guard state(stateMutex_);
  if (problems.empty()) {
    notInForce_.reset();
    return {};
  }
  notInForce_ = problems;
  return fail(problems);
}

// A check that fails for whatever reason counts as missing. On a first apply the chain does not
// exist yet, so each port is listed.
std::vector<std::uint16_t> Manager::missingJumps(const std::string& tool) const {
  std::vector<std::uint16_t> missing;
  for (auto port : ports_)
    if (!succeeds(jumpCommand(tool, "-C", port))) missing.push_back(port);
  return missing;
}

Result<void> Manager::replaceChain(const std::string& restore, const std::string& rules) {
  auto file = RulesFile::write(rules);
  if (!file) return failWrapped(restore, file.error());
  // file has to outlive this call, since its destructor unlinks the rules the tool is reading.
  auto result = runTool({restore, "--noflush", file->path()}, sys::Capture::Combined);
  if (result && result->ok()) return {};
  std::string why = sys::failureText(result);
  return fail(restore + ": " + (why.empty() ? std::string("failed") : why) +
              " (previous rules stay in force)");
}

void Manager::Flush() {
  std::lock_guard lock(mutex_);
  for (const auto& table : kTables) flushWith(table.tool);
}

// The order matters: iptables deletes a chain only when no rule jumps to it and it is empty, so
// jumps go first, then -F, then -X.
void Manager::flushWith(const std::string& tool) {
  for (auto port : ports_) {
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

std::optional<std::string> Manager::NotInForce() const {
  std::lock_guard state(stateMutex_);
  return notInForce_;
}

RulesInForce Manager::InForce() const {
  std::lock_guard state(stateMutex_);
  return inForce_;
}

}  // namespace quorvane::firewall
