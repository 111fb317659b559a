#include "zones/zone_locks.hpp"

#include "zones/zone_paths.hpp"

namespace quorvane::zones {

ZoneLockGuard ZoneLockRegistry::lock(std::string_view zone) {
  std::mutex* zoneMutex = nullptr;
  {
    std::lock_guard registryLock(registryMutex_);
    zoneMutex = &locks_[canonicalZoneName(zone)];
  }
  return ZoneLockGuard(*zoneMutex);
}

ZoneLockGuard LockZone(std::string_view zone) {
  static ZoneLockRegistry registry;
  return registry.lock(zone);
}

namespace {

std::shared_mutex& storageGate() {
  static std::shared_mutex gate;
  return gate;
}

}  // namespace

StorageShare ShareStorage() {
  return StorageShare(storageGate());
}

StorageHold HoldStorage() {
  return StorageHold(storageGate());
}

ZoneLockGuard LockZonesConf() {
  static std::mutex zonesConfMutex;
  return ZoneLockGuard(zonesConfMutex);
}

}  // namespace quorvane::zones
