/*
 * Limits requests per address with one token bucket each, held in a map under mutex_. A background
 * thread sweeps out idle entries and sleeps on stopMutex_, so its waiting never blocks allow. The
 * destructor sets stopping_, wakes that thread and joins it before the members go away.
 */
#include "access/rate_limiter.hpp"

namespace quorvane::access {

RateLimiter::RateLimiter(LimitSource limit, Clock clock)
    : limit_(std::move(limit)), clock_(std::move(clock)), cleanup_([this] { cleanupLoop(); }) {}

RateLimiter::~RateLimiter() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopChanged_.notify_all();
  cleanup_.join();
}

bool RateLimiter::allow(std::string_view address) {
  RateLimit limit = limit_();
  if (!limit.enabled || limit.perMinute <= 0) return true;
  SteadyTime now = clock_();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    it =
        entries_.emplace(std::string(address), Entry{TokenBucket(limit.perMinute, now), now}).first;
  } else {
    it->second.bucket.setLimit(limit.perMinute, now);
  }
  it->second.lastSeen = now;
  return it->second.bucket.take(now);
}

void RateLimiter::sweep() {
  SteadyTime now = clock_();
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& item) { return now - item.second.lastSeen > kMaxIdle; });
}

size_t RateLimiter::trackedAddresses() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void RateLimiter::cleanupLoop() {
  std::unique_lock lock(stopMutex_);
  while (!stopChanged_.wait_for(lock, kCleanupInterval, [this] { return stopping_; })) {
    // Unlocked during the sweep, so the destructor can set stopping_ meanwhile; wait_for tests it
    // before sleeping again, so no wake-up is lost.
    lock.unlock();
    sweep();
    lock.lock();
  }
}

}  // namespace quorvane::access
