#pragma once
// Process-wide locks that serialise writers of zone data. Order: a holder of
// a zone lock may take the zones.conf, metadata, defaults and trash locks for
// short sections, never the other way round.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::zones {

// A lock that any thread may release: a change's lock goes with its answer
// (or the answers of a batch of changes) and is let go by whichever thread
// writes the last of them, which std::mutex does not allow.
class ZoneMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  bool held_ = false;
};

// Held until it goes out of scope (or unlock() is called).
using ZoneLockGuard = std::unique_lock<ZoneMutex>;

// One lock per canonical zone name, created on first use and kept for the
// life of the process, so Example.com and example.com. share one lock.
class ZoneLockRegistry {
 public:
  // Blocks as long as it takes; there is no time-out.
  [[nodiscard]] ZoneLockGuard lock(std::string_view zone);

 private:
  std::mutex registryMutex_;
  std::map<std::string, ZoneMutex, std::less<>> locks_;  // nodes never move
};

[[nodiscard]] ZoneLockGuard LockZone(std::string_view zone);

// Zone changes share the storage location; moving it to another directory
// holds it alone, so a change never reads the old mount point and lands
// there once the copy has begun. Taken before any zone lock, never twice by
// one thread. A waiting move goes first: no new change starts while it
// waits, the changes in flight finish, so a stream of writers cannot starve it.
class StorageGate {
 public:
  class Share {
   public:
    explicit Share(StorageGate* gate) : gate_(gate) {}
    Share(Share&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Share& operator=(Share&&) = delete;
    ~Share();

   private:
    StorageGate* gate_;
  };
  class Hold {
   public:
    explicit Hold(StorageGate* gate) : gate_(gate) {}
    Hold(Hold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    StorageGate* gate_;
  };

  // Waits while a move waits or runs.
  [[nodiscard]] Share share();
  // Waits at most `limit` for the changes in flight; nothing when they did
  // not finish in time (new changes are let in again then).
  [[nodiscard]] std::optional<Hold> hold(std::chrono::milliseconds limit);
  // Moves waiting for the changes in flight.
  std::size_t waitingMoves() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t sharing_ = 0;
  std::size_t waiting_ = 0;  // moves waiting for the changes in flight
  bool held_ = false;
};

using StorageShare = StorageGate::Share;
using StorageHold = StorageGate::Hold;
// How long a move waits for the zone changes in flight.
inline constexpr std::chrono::seconds kStorageHoldLimit{30};
[[nodiscard]] StorageShare ShareStorage();
[[nodiscard]] std::optional<StorageHold> HoldStorage(
    std::chrono::milliseconds limit = kStorageHoldLimit);

// The one lock around regenerating zones.conf.
[[nodiscard]] ZoneLockGuard LockZonesConf();

}  // namespace quorvane::zones
