#pragma once
// The guided BIND installation: sixteen steps on a background thread, each
// writing progress lines into an in-memory log that set-up clients follow.
// One Installer per process; every operation is safe from any thread.

#include <chrono>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bind/host_profile.hpp"
#include "core/host_paths.hpp"

namespace quorvane::bind {

// What a run needs from the host; tests replace the name check.
struct InstallerHost {
  Info profile{};
  HostPaths paths{};
  std::function<bool(const std::string& host)> dnsWorks{};
  std::chrono::milliseconds verifyWait{2000};
};

// Resolves host through the host's resolver configuration within 5 seconds.
bool dnsWorks(const std::string& host);

// The self-signed certificate the wizard asked for with a run.
struct CertificateRequest {
  bool generate = false;
  std::string commonName{};
};

class Installer {
 public:
  // Runs on the run thread after the last step succeeded, before the run
  // counts as done; it may log lines of its own.
  using Finisher = std::function<void(Installer&)>;

  explicit Installer(InstallerHost host);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // False while a run is in progress; otherwise starts a fresh run with its
  // certificate request in place before the run can finish.
  bool Start(std::string mountPoint, CertificateRequest certificate = {});
  // Set once, before the first run.
  void setFinisher(Finisher finisher);
  bool IsRunning() const;
  bool IsDone() const;
  bool IsFailed() const;
  std::vector<std::string> LogsSince(size_t n) const;
  void SetSSLParams(bool generate, std::string commonName);
  std::pair<bool, std::string> GetSSLParams() const;
  // The common name of this run's certificate request the first time it is
  // asked for; nothing afterwards or when no certificate was requested.
  std::optional<std::string> TakeCertificateRequest();
  void log(std::string line);
  // Waits for the current run's thread to end.
  void Wait();

  const InstallerHost& host() const { return host_; }

  // Resolver-file record, written by the run thread.
  struct ResolverRecord {
    bool fixed = false;
    std::optional<std::string> backup{};
    std::string symlink{};
  };
  void setResolverRecord(ResolverRecord record);
  ResolverRecord takeResolverRecord();

 private:
  void run(std::string mountPoint);
  void finish(bool succeeded);

  InstallerHost host_;
  Finisher finisher_;
  mutable std::shared_mutex mu_;
  std::vector<std::string> logs_;
  bool running_ = false;
  bool done_ = false;
  bool failed_ = false;
  std::string mountPoint_;
  bool generateSSL_ = false;
  std::string commonName_;
  bool certificateTaken_ = false;
  ResolverRecord resolver_;
  std::thread thread_;
};

// What the set-up status endpoint answers.
struct StatusSnapshot {
  bool bind_installed = false;
  bool bind_running = false;
  bool config_valid = false;
  bool mount_point_set = false;
  bool setup_done = false;
  bool installing = false;
  bool failed = false;
  std::string mount_point;
};

StatusSnapshot CheckStatus(const Installer& installer, const std::string& mountPoint,
                           const std::string& mainConf);

}  // namespace quorvane::bind
