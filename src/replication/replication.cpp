/*
 * Ties the stored secondaries to the zone declarations and to a background thread that measures
 * how far they have come. Preparing declarations may rewrite the catalog zone file, whose name
 * then stays pending until it is taken. A round reads the store, probes over the network,
 * publishes to the board and passes state changes to a hook. Separate mutexes guard the pending
 * name, the round and the wake flag, so wake() never waits for a running round.
 */
#include "replication/replication.hpp"

#include "replication/catalog_zone.hpp"

namespace quorvane::replication {

Result<std::unique_ptr<Replication>> Replication::Open(ReplicationPaths paths) {
  auto store = Store::Open(paths.storeFile);
  if (!store) return std::unexpected(store.error());
  return std::unique_ptr<Replication>(new Replication(std::move(paths), std::move(*store)));
}

Replication::~Replication() {
  // Not joinable when startRefresh() never ran.
  if (refresher_.joinable()) {
    refresher_.request_stop();
    wakeUp_.notify_all();
    refresher_.join();
  }
}

Result<zones::ReplicationClauses> Replication::prepare(const std::filesystem::path& mount,
                                                       const std::vector<std::string>& zoneNames,
                                                       const ServerWide& options) {
  Settings settings = store_->settings();
  auto secondaries = store_->secondaries();
  auto clauses = replicationClauses(settings, secondaries, options, paths_.keyDir,
                                    catalogFile(mount), zoneNames);
  // With no catalog zone to declare, its file stays untouched and nothing becomes pending.
  if (clauses.zones.empty()) return clauses;
  auto written = updateCatalogZone(catalogFile(mount), settings.catalogZone, zoneNames);
  if (!written) return std::unexpected(written.error());
  if (*written) {
    std::lock_guard lock(catalogMutex_);
    catalogPending_ = settings.catalogZone;
  }
  return clauses;
}

std::optional<std::string> Replication::takeCatalogPending() {
  std::lock_guard lock(catalogMutex_);
  return std::exchange(catalogPending_, std::nullopt);
}

void Replication::startRefresh(Hooks hooks) {
  // Set before the thread starts, because rounds read hooks_ without a lock.
  hooks_ = std::move(hooks);
  refresher_ = std::jthread([this](std::stop_token stop) { refreshLoop(stop); });
}

void Replication::wake() {
  {
    std::lock_guard lock(wakeMutex_);
    woken_ = true;
  }
  wakeUp_.notify_all();
}

void Replication::refreshNow() {
  std::lock_guard round(refreshMutex_);
  auto secondaries = store_->secondaries();
  if (secondaries.empty() || !hooks_.zones) {
    // An empty publish drops the old statuses, so removed secondaries do not linger on the board.
    board_.publish({});
    return;
  }
  std::vector<ProbeTarget> targets;
  for (const auto& s : secondaries) targets.push_back({s.id, {s.address, s.port}});
  auto results = probeAll(hooks_.zones(), store_->settings().catalogZone, hooks_.primary, targets,
                          hooks_.limits);
  for (const auto& change : board_.publish(std::move(results))) {
    if (!hooks_.changed) continue;
    for (const auto& s : secondaries)
      if (s.id == change.id) hooks_.changed(s, change.to);
  }
}

void Replication::refreshLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    refreshNow();
    std::unique_lock lock(wakeMutex_);
    // A wake during the round left woken_ set, so the wait ends at once and another round follows;
    // several wakes collapse into one.
    wakeUp_.wait_for(lock, stop, hooks_.interval, [this] { return woken_; });
    woken_ = false;
  }
}

}  // namespace quorvane::replication
