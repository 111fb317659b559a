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
#include "core/error.hpp"
#include "core/host_paths.hpp"

namespace quorvane::bind {

// What a run needs from the host; tests replace the name check.
struct InstallerHost {
  Info profile{};
  HostPaths paths{};
  std::function<bool(const std::string& host)> dnsWorks{};
  std::chrono::milliseconds verifyWait{2000};
  // Makes the service's certificate for a common name and stores its paths.
  std::function<Result<void>(const std::string& commonName)> makeCertificate{};
};

// Resolves host through the host's resolver configuration within 5 seconds.
bool dnsWorks(const std::string& host);

class Installer {
 public:
  explicit Installer(InstallerHost host);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // False while a run is in progress; otherwise starts a fresh run, which
  // ends by making a certificate for certificateFor when one is named.
  bool Start(std::string mountPoint, std::optional<std::string> certificateFor = std::nullopt);
  bool IsRunning() const;
  bool IsDone() const;
  bool IsFailed() const;
  std::vector<std::string> LogsSince(size_t n) const;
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
  void run(std::string mountPoint, std::optional<std::string> certificateFor);
  void makeCertificate(const std::string& commonName);

  InstallerHost host_;
  mutable std::shared_mutex mu_;
  std::vector<std::string> logs_;
  bool running_ = false;
  bool done_ = false;
  bool failed_ = false;
  std::string mountPoint_;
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
