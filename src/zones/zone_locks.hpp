#pragma once
// Process-wide locks that serialise writers of zone data. Order: a holder of
// a zone lock may take the zones.conf, metadata, defaults and trash locks for
// short sections, never the other way round.

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace quorvane::zones {

// Held until it goes out of scope (or unlock() is called).
using ZoneLockGuard = std::unique_lock<std::mutex>;

// One mutex per canonical zone name, created on first use and kept for the
// life of the process, so Example.com and example.com. share one lock.
class ZoneLockRegistry {
 public:
  // Blocks as long as it takes; there is no time-out.
  [[nodiscard]] ZoneLockGuard lock(std::string_view zone);

 private:
  std::mutex registryMutex_;
  std::map<std::string, std::mutex, std::less<>> locks_;  // nodes never move
};

[[nodiscard]] ZoneLockGuard LockZone(std::string_view zone);

// Zone changes share the storage location; moving it to another directory
// holds it alone, so a change never reads the old mount point and lands
// there once the copy has begun. Taken before any zone lock.
using StorageShare = std::shared_lock<std::shared_mutex>;
using StorageHold = std::unique_lock<std::shared_mutex>;
[[nodiscard]] StorageShare ShareStorage();
[[nodiscard]] StorageHold HoldStorage();

// The one lock around regenerating zones.conf.
[[nodiscard]] ZoneLockGuard LockZonesConf();

}  // namespace quorvane::zones
