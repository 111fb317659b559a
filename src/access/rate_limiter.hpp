#pragma once
// Per-client-address rate limits over token buckets, with a background pass
// that forgets addresses not seen for ten minutes.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "access/token_bucket.hpp"

namespace quorvane::access {

struct RateLimit {
  int perMinute = 0;
  bool enabled = false;
};

class RateLimiter {
 public:
  using LimitSource = std::function<RateLimit()>;
  using Clock = std::function<SteadyTime()>;

  static constexpr std::chrono::seconds kCleanupInterval{300};
  static constexpr std::chrono::seconds kMaxIdle{600};
  // The Retry-After value sent with a refusal.
  static constexpr std::string_view kRetryAfter = "60";

  // Starts the clean-up thread; the destructor stops and joins it.
  explicit RateLimiter(LimitSource limit, Clock clock = steadyNow);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Admits or refuses one request from the address.
  bool allow(std::string_view address);

  // Forgets every address idle for longer than kMaxIdle.
  void sweep();

  size_t trackedAddresses() const;

  static SteadyTime steadyNow() { return std::chrono::steady_clock::now(); }

 private:
  struct Entry {
    TokenBucket bucket;
    SteadyTime lastSeen;
  };
  void cleanupLoop();

  LimitSource limit_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::mutex stopMutex_;
  std::condition_variable stopChanged_;
  bool stopping_ = false;
  std::thread cleanup_;
};

}  // namespace quorvane::access
