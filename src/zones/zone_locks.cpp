/*
 * Makes writers of zone data wait for one another through a gate that changes share and a storage
 * move holds alone, a lock per zone, and one for zones.conf. Each keeps a flag or counters behind
 * a briefly held mutex, with a condition variable for the waiting.
 */
#include "zones/zone_locks.hpp"

#include "zones/zone_paths.hpp"

namespace quorvane::zones {

void ZoneMutex::lock() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return !held_; });
  held_ = true;
}

bool ZoneMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void ZoneMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  freed_.notify_one();
}

ZoneLockGuard ZoneLockRegistry::lock(std::string_view zone) {
  ZoneMutex* zoneMutex = nullptr;
  {
    std::lock_guard registryLock(registryMutex_);
    zoneMutex = &locks_[canonicalZoneName(zone)];
  }
  // Waited for after the registry lock is released; otherwise one busy zone would hold up the
  // locking of every other.
  return ZoneLockGuard(*zoneMutex);
}

ZoneLockGuard LockZone(std::string_view zone) {
  static ZoneLockRegistry registry;
  return registry.lock(zone);
}

StorageGate::Share StorageGate::share() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !held_ && waiting_ == 0; });
  ++sharing_;
  return Share(this);
}

std::optional<StorageGate::Hold> StorageGate::hold(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  bool free = changed_.wait_for(lock, limit, [this] { return !held_ && sharing_ == 0; });
  --waiting_;
  if (!free) {
    // Shares that slept only because waiting_ was above zero must be woken here, as no release may
    // follow to do it.
    changed_.notify_all();
    return std::nullopt;
  }
  held_ = true;
  // The temporary is moved into the optional while mutex_ is still locked; its gate_ is null by
  // then, so its destructor returns before locking that mutex again.
  return Hold(this);
}

std::size_t StorageGate::waitingMoves() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

StorageGate::Share::~Share() {
  if (!gate_) return;
  std::lock_guard lock(gate_->mutex_);
  --gate_->sharing_;
  gate_->changed_.notify_all();
}

StorageGate::Hold::~Hold() {
  if (!gate_) return;
  std::lock_guard lock(gate_->mutex_);
  gate_->held_ = false;
  gate_->changed_.notify_all();
}

namespace {

StorageGate& storageGate() {
  static StorageGate gate;
  return gate;
}

}  // namespace

StorageShare ShareStorage() {
  return storageGate().share();
}

std::optional<StorageHold> HoldStorage(std::chrono::milliseconds limit) {
  return storageGate().hold(limit);
}

ZoneLockGuard LockZonesConf() {
  static ZoneMutex zonesConfMutex;
  return ZoneLockGuard(zonesConfMutex);
}

}  // namespace quorvane::zones
