/*
 * Works out the tokens held on demand: take, setLimit and tokens first credit the time since
 * last_, so no timer is needed.
 */
#include "access/token_bucket.hpp"

#include <algorithm>

namespace quorvane::access {

TokenBucket::TokenBucket(int perMinute, SteadyTime now)
    : capacity_(perMinute), tokens_(perMinute), last_(now) {}

void TokenBucket::refill(SteadyTime now) {
  // A clock that steps back adds nothing.
  if (now <= last_) return;
  double elapsed = std::chrono::duration<double>(now - last_).count();
  // With capacity 30, 10 seconds add 10 * 30 / 60 = 5 tokens.
  tokens_ = std::min(capacity_, tokens_ + elapsed * capacity_ / 60.0);
  last_ = now;
}

void TokenBucket::setLimit(int perMinute, SteadyTime now) {
  // Time already passed is credited at the old rate.
  refill(now);
  capacity_ = perMinute;
  tokens_ = std::min(tokens_, capacity_);
}

bool TokenBucket::take(SteadyTime now) {
  refill(now);
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

double TokenBucket::tokens(SteadyTime now) {
  refill(now);
  return tokens_;
}

}  // namespace quorvane::access
