#pragma once
// A token bucket: tokens accrue continuously up to the capacity; each
// admitted request takes one. Time is passed in, so tests fix the clock.

#include <chrono>

namespace quorvane::access {

using SteadyTime = std::chrono::steady_clock::time_point;

class TokenBucket {
 public:
  // A full bucket allowing perMinute requests per minute.
  TokenBucket(int perMinute, SteadyTime now);

  // Changes rate and capacity; the tokens held stay, never above capacity.
  void setLimit(int perMinute, SteadyTime now);

  // Takes one token when the bucket holds at least one.
  bool take(SteadyTime now);

  double tokens(SteadyTime now);

 private:
  void refill(SteadyTime now);

  double capacity_;
  double tokens_;
  SteadyTime last_;
};

}  // namespace quorvane::access
