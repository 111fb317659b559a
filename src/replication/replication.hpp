#pragma once
// Replication as the zone service and the handlers see it: the store, the
// clauses and catalog zone the declarations need, and the background round
// that keeps every secondary's status fresh.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "replication/declarations.hpp"
#include "replication/status.hpp"
#include "replication/store.hpp"

namespace quorvane::replication {

struct ReplicationPaths {
  std::filesystem::path storeFile;  // the service's replication.json
  std::filesystem::path keyDir;     // in BIND's configuration directory
  std::string bindUser;             // owns the key files
};

class Replication {
 public:
  static Result<std::unique_ptr<Replication>> Open(ReplicationPaths paths);
  ~Replication();

  Store& store() { return *store_; }
  StatusBoard& board() { return board_; }
  const ReplicationPaths& paths() const { return paths_; }

  // What zones.conf needs for these user zones; rewrites the catalog zone
  // when its members changed (then catalogPending() says so until taken).
  Result<zones::ReplicationClauses> prepare(const std::filesystem::path& mount,
                                            const std::vector<std::string>& zoneNames,
                                            const ServerWide& options);
  // The catalog zone's name when it was rewritten since the last call.
  std::optional<std::string> takeCatalogPending();

  // Starts the background round: `zones` lists the member zones, `changed`
  // hears of every secondary whose state changed.
  struct Hooks {
    std::function<std::vector<std::string>()> zones;
    std::function<void(const Secondary&, std::string_view state)> changed;
    sys::DnsServer primary{};
    std::chrono::milliseconds interval{15'000};
    ProbeLimits limits{};
  };
  void startRefresh(Hooks hooks);
  // Asks for a round soon (a secondary was added, a zone changed).
  void wake();
  // One round now, on the calling thread.
  void refreshNow();

 private:
  Replication(ReplicationPaths paths, std::unique_ptr<Store> store)
      : paths_(std::move(paths)), store_(std::move(store)) {}
  void refreshLoop(std::stop_token stop);

  ReplicationPaths paths_;
  std::unique_ptr<Store> store_;
  StatusBoard board_;
  std::mutex catalogMutex_;
  std::optional<std::string> catalogPending_;
  Hooks hooks_;
  std::mutex refreshMutex_;  // one round at a time
  std::mutex wakeMutex_;
  std::condition_variable_any wakeUp_;
  bool woken_ = false;
  std::jthread refresher_;  // last: stopped and joined first
};

}  // namespace quorvane::replication
