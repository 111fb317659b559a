/*
 * Checks the token bucket and the per-address limiter, mostly with time under the test's control.
 * Bucket tests pass time points in; limiter tests hand over a ManualClock and a function that
 * yields the current limit. The last test leaves the clock out and exercises the shutdown of the
 * cleanup thread.
 */
#include "access/rate_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quorvane::access {
namespace {

using std::chrono::seconds;

// A clock the test moves by hand.
struct ManualClock {
  // Atomic because the limiter has a cleanup thread that may read the clock while the test moves
  // it.
  std::atomic<SteadyTime::rep> ticks{0};
  SteadyTime now() const { return SteadyTime(SteadyTime::duration(ticks.load())); }
  void advance(SteadyTime::duration d) { ticks += d.count(); }
  // The function holds a pointer to this clock, so declare the clock before the limiter that uses
  // it.
  RateLimiter::Clock fn() {
    return [this] { return now(); };
  }
};

TEST(TokenBucket, StartsFullRefillsAtTheRateAndCaps) {
  SteadyTime t0{};
  // Five per minute is one token every 12 s. The refused take at 11 s costs nothing, so the token
  // is there at 12 s.
  TokenBucket bucket(5, t0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(bucket.take(t0));
  EXPECT_FALSE(bucket.take(t0));
  EXPECT_FALSE(bucket.take(t0 + seconds(11)));
  EXPECT_TRUE(bucket.take(t0 + seconds(12)));
  // The 3588 s since the last take would bring 299 tokens; the capacity holds it at 5.
  EXPECT_DOUBLE_EQ(bucket.tokens(t0 + seconds(3600)), 5.0);
}

TEST(TokenBucket, ANewLimitKeepsTheTokensUpToTheCapacity) {
  SteadyTime t0{};
  TokenBucket bucket(60, t0);
  bucket.setLimit(5, t0);
  EXPECT_DOUBLE_EQ(bucket.tokens(t0), 5.0);
  // Raising the limit grants no tokens at once; they come at the new rate, one per second.
  bucket.setLimit(60, t0);
  EXPECT_DOUBLE_EQ(bucket.tokens(t0), 5.0);
  EXPECT_DOUBLE_EQ(bucket.tokens(t0 + seconds(1)), 6.0);
}

TEST(RateLimiter, TheSixthQuickLoginIsRefusedAndOneMoreComesTwelveSecondsLater) {
  ManualClock clock;
  RateLimiter limiter([] { return RateLimit{5, true}; }, clock.fn());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow("192.0.2.1")) << i;
  EXPECT_FALSE(limiter.allow("192.0.2.1"));
  EXPECT_TRUE(limiter.allow("192.0.2.2")) << "addresses have their own buckets";
  clock.advance(seconds(12));
  EXPECT_TRUE(limiter.allow("192.0.2.1"));
  EXPECT_FALSE(limiter.allow("192.0.2.1"));
}

TEST(RateLimiter, SwitchedOffOrZeroAdmitsEverythingAndTracksNothing) {
  for (RateLimit limit : {RateLimit{5, false}, RateLimit{0, true}, RateLimit{-3, true}}) {
    ManualClock clock;
    RateLimiter limiter([limit] { return limit; }, clock.fn());
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(limiter.allow("192.0.2.1"));
    EXPECT_EQ(limiter.trackedAddresses(), 0u);
  }
}

TEST(RateLimiter, FollowsTheCurrentLimit) {
  ManualClock clock;
  std::atomic<int> perMinute{60};
  RateLimiter limiter([&] { return RateLimit{perMinute.load(), true}; }, clock.fn());
  // The clock stands still, so no refill helps: 59 tokens are left after this call and are cut to
  // 2 below.
  EXPECT_TRUE(limiter.allow("a"));
  perMinute = 2;  // the bucket shrinks to the new capacity
  EXPECT_TRUE(limiter.allow("a"));
  EXPECT_TRUE(limiter.allow("a"));
  EXPECT_FALSE(limiter.allow("a"));
}

TEST(RateLimiter, SweepForgetsAddressesIdleForMoreThanTenMinutes) {
  ManualClock clock;
  RateLimiter limiter([] { return RateLimit{5, true}; }, clock.fn());
  limiter.allow("old");
  clock.advance(seconds(300));
  limiter.allow("recent");
  clock.advance(seconds(300));
  // "old" is idle for 600 s and "recent" for 300 s; one second later "old" passes the limit.
  limiter.sweep();
  EXPECT_EQ(limiter.trackedAddresses(), 2u) << "exactly 600 s idle is kept";
  clock.advance(seconds(1));
  limiter.sweep();
  EXPECT_EQ(limiter.trackedAddresses(), 1u);
  // A forgotten address starts again with a full bucket.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow("old"));
}

TEST(RateLimiter, DestructionStopsTheCleanupThreadPromptly) {
  // The thread sleeps 300 s between passes; destruction must not wait for that.
  for (int i = 0; i < 3; ++i) {
    RateLimiter limiter([] { return RateLimit{5, true}; });
    EXPECT_TRUE(limiter.allow("192.0.2.9"));
  }
}

}  // namespace
}  // namespace quorvane::access
