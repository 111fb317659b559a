/*
 * Runs one installation at a time on its own thread while other threads follow it. Start claims
 * the run and launches run, which logs and executes the actions from installSteps, makes the
 * certificate if one was asked for, records the outcome, restores the resolver and clears running_
 * last. The log, the flags and the resolver record are shared between threads and guarded by mu_.
 * CheckStatus joins those flags with live queries of the host.
 */
#include "bind/installer.hpp"

#include <mutex>

#include "bind/install_steps.hpp"
#include "core/time_format.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {

// A caller may supply its own name check; without one the getent lookup is used.
Installer::Installer(InstallerHost host) : host_(std::move(host)) {
  if (!host_.dnsWorks) host_.dnsWorks = dnsWorks;
}

// The run thread works on this object, and destroying a std::thread that is still joinable would
// call std::terminate.
Installer::~Installer() {
  Wait();
}

bool Installer::Start(std::string mountPoint, std::optional<std::string> certificateFor) {
  std::unique_lock lock(mu_);
  if (running_) return false;
  // The previous run has ended (running_ is cleared last); reap its thread.
  if (thread_.joinable()) thread_.join();
  // Set under the same lock as the check above, so two callers cannot both start a run. The new
  // thread blocks at its first log call until Start lets go of mu_, by which time the old state is
  // cleared.
  running_ = true;
  done_ = failed_ = false;
  logs_.clear();
  mountPoint_ = mountPoint;
  resolver_ = {};
  thread_ = std::thread(
      [this, mountPoint = std::move(mountPoint), certificateFor = std::move(certificateFor)] {
        run(mountPoint, certificateFor);
      });
  return true;
}

// The handle is moved out under the lock but joined without it: the run thread needs mu_ to log
// and to finish, so joining while holding it would deadlock.
void Installer::Wait() {
  std::thread finished;
  {
    std::unique_lock lock(mu_);
    finished = std::move(thread_);
  }
  if (finished.joinable()) finished.join();
}

bool Installer::IsRunning() const {
  std::shared_lock lock(mu_);
  return running_;
}

bool Installer::IsDone() const {
  std::shared_lock lock(mu_);
  return done_;
}

bool Installer::IsFailed() const {
  std::shared_lock lock(mu_);
  return failed_;
}

// n is the number of lines the caller already has: with 5 lines logged, 3 returns the last two and
// 5 returns none. The check also covers a count kept from an earlier, longer run, since Start
// clears the log.
std::vector<std::string> Installer::LogsSince(size_t n) const {
  std::shared_lock lock(mu_);
  if (n >= logs_.size()) return {};
  return {logs_.begin() + static_cast<std::ptrdiff_t>(n), logs_.end()};
}

void Installer::log(std::string line) {
  std::unique_lock lock(mu_);
  logs_.push_back(std::move(line));
}

void Installer::setResolverRecord(ResolverRecord record) {
  std::unique_lock lock(mu_);
  resolver_ = std::move(record);
}

// Leaves an empty record behind, so the same record is not handed out twice.
Installer::ResolverRecord Installer::takeResolverRecord() {
  std::unique_lock lock(mu_);
  return std::exchange(resolver_, {});
}

// Part of the run, so the certificate exists once the run has ended,
// whether or not anyone follows its log; a failure is logged, not silent.
void Installer::makeCertificate(const std::string& commonName) {
  if (!host_.makeCertificate) return;
  log("▶ Generating TLS certificate for " + commonName);
  if (auto made = host_.makeCertificate(commonName); !made) {
    log("✗ Generating TLS certificate: " + made.error().message);
    return;
  }
  log("✓ Generating TLS certificate");
}

void Installer::run(std::string mountPoint, std::optional<std::string> certificateFor) {
  const Info& p = host_.profile;
  log("=== Quorvane DNS Manager - BIND Setup ===");
  log("Distro family: " + p.Family);
  log("BIND conf path: " + p.BindConfPath);
  log("Mount point: " + mountPoint);
  Timestamp started = Timestamp::nowLocal();
  started.instant = std::chrono::floor<std::chrono::seconds>(started.instant);
  log("Started: " + formatRFC3339(started));
  log("");
  bool succeeded = true;
  for (auto& step : installSteps(*this, mountPoint)) {
    log("▶ " + step.title);
    if (auto ok = step.action(); !ok) {
      log("✗ " + step.title + ": " + ok.error().message);
      {
        // Held only for the flag, because log locks mu_ itself and a shared_mutex must not be
        // locked twice by one thread.
        std::unique_lock lock(mu_);
        failed_ = true;
      }
      log("");
      log("=== SETUP FAILED ===");
      succeeded = false;
      break;
    }
    log("✓ " + step.title);
  }
  // Comes before done_ is set, so whoever sees the run done knows the attempt is over; its failure
  // leaves succeeded unchanged.
  if (succeeded && certificateFor) makeCertificate(*certificateFor);
  if (succeeded) {
    log("");
    log("=== SETUP COMPLETE ===");
    log(std::string(p.Family == "debian" ? "BIND9" : "BIND") + " is installed and running.");
    log("Mount point: " + mountPoint);
    log("You can now create DNS zones from the dashboard.");
    std::unique_lock lock(mu_);
    done_ = true;
  }
  // Reached after success and failure alike, and before running_ is cleared: from then on a new
  // Start may reset resolver_.
  restoreResolver(*this);
  std::unique_lock lock(mu_);
  running_ = false;
}

// The installer's flags tell only of runs in this process, while the BIND fields are queried
// afresh on each call, so bind_running can be true with setup_done false.
StatusSnapshot CheckStatus(const Installer& installer, const std::string& mountPoint,
                           const std::string& mainConf) {
  StatusSnapshot s;
  s.installing = installer.IsRunning();
  s.failed = installer.IsFailed();
  s.setup_done = installer.IsDone();
  s.bind_installed = sys::lookPath("named").has_value();
  for (const char* unit : {"named", "bind9"}) {
    auto ran = sys::run({.argv = {"systemctl", "is-active", unit},
                         .capture = sys::Capture::Stdout,
                         .timeLimit = sys::limits::kQuery});
    if (ran && ran->ok() && sys::trimSpace(ran->output) == "active") {
      s.bind_running = true;
      break;
    }
  }
  // config_valid stays false when named is not found or no main file is given, as nothing is
  // checked then.
  if (s.bind_installed && !mainConf.empty()) {
    auto ran = sys::run({.argv = {"named-checkconf", mainConf},
                         .capture = sys::Capture::None,
                         .timeLimit = sys::limits::kChecker});
    s.config_valid = ran && ran->ok();
  }
  std::error_code error;
  // The error_code overload does not throw on a filesystem error; a path that cannot be examined
  // counts as not set.
  s.mount_point_set = !mountPoint.empty() && std::filesystem::exists(mountPoint, error);
  s.mount_point = mountPoint;
  return s;
}

}  // namespace quorvane::bind
