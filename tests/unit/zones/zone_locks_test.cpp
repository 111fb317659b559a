/*
 * Checks the per-zone locks from mutex identity in a local registry, through exclusion between
 * threads, to a parse, append and write cycle under contention. Mutex addresses stand for
 * identity: two names share a lock exactly when their guards report the same pointer. Guards taken
 * only for that address are temporaries, so they unlock at the end of their statement and the next
 * call can take the same mutex.
 */
#include "zones/zone_locks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

TEST(ZoneLockRegistryTest, SpellingsOfOneZoneShareOneMutex) {
  ZoneLockRegistry registry;
  ZoneMutex* canonical = registry.lock("example.com").mutex();
  for (std::string spelling : {"Example.com", "example.com.", "EXAMPLE.COM."}) {
    EXPECT_EQ(registry.lock(spelling).mutex(), canonical) << spelling;
  }
  EXPECT_NE(registry.lock("example.net").mutex(), canonical);
  EXPECT_NE(registry.lock("example.com..").mutex(), canonical);  // only one dot is dropped
}

TEST(ZoneLockRegistryTest, GuardReleasesOnScopeExit) {
  ZoneLockRegistry registry;
  ZoneMutex* mutex = nullptr;
  {
    auto guard = registry.lock("example.com");
    mutex = guard.mutex();
    EXPECT_TRUE(guard.owns_lock());
  }
  // The registry is still in scope, so the pointer outlives the guard. The assertion stops the
  // test before unlock() if the mutex was not acquired.
  ASSERT_TRUE(mutex->try_lock());
  mutex->unlock();
}

TEST(ZoneLockTest, OtherZonesStayFreeWhileOneIsHeld) {
  auto held = LockZone("busy.example");
  // Would never finish if another zone shared the held lock.
  std::thread other([] {
    auto guard = LockZone("free.example");
    EXPECT_TRUE(guard.owns_lock());
  });
  other.join();
  std::thread sameZoneTry([&] {
    // try_to_lock returns at once, so a held mutex shows as a failed attempt and the join below
    // cannot hang.
    std::unique_lock attempt(*held.mutex(), std::try_to_lock);
    EXPECT_FALSE(attempt.owns_lock());
  });
  sameZoneTry.join();
}

// Many writers appending to one zone through the real parser and writer,
// each under the zone lock taken with a different spelling of the name:
// every append must survive.
TEST(ZoneLockTest, ConcurrentReadModifyWriteLosesNoUpdate) {
  testing::ScratchMount mount;
  constexpr int kThreads = 6;
  constexpr int kAppendsEach = 8;
  const std::array<std::string, 3> spellings{"locks.example", "Locks.Example", "locks.example."};
  Zone zone{.Name = "locks.example"};
  // Creates the file first, so even the earliest parse has something to read.
  ASSERT_TRUE(WriteZone(mount.path(), zone, {}));
  auto file = ZoneFilePath(mount.path(), "locks.example").value();

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kAppendsEach; ++i) {
        // Threads at the same step use different spellings: with i = 0, thread 0 takes
        // "locks.example" and thread 1 "Locks.Example". The guard must span parse and write, or
        // two threads could extend the same old list and the later write would drop the other's
        // record.
        auto guard = LockZone(spellings[(t + i) % spellings.size()]);
        auto records = ParseZoneFile(file);
        if (!records) {
          ++failures;
          continue;
        }
        records->push_back(DNSRecord{{.Name = "h" + std::to_string(t) + "-" + std::to_string(i),
                                      .Type = "A",
                                      .Value = "192.0.2.1",
                                      .TTL = 300}});
        Zone target{.Name = "locks.example"};
        if (!WriteZone(mount.path(), target, *records)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  auto records = ParseZoneFile(file);
  ASSERT_TRUE(records) << records.error().message;
  // The writer adds the apex NS line itself; count only the appended hosts.
  size_t hosts = 0;
  for (const auto& r : *records) hosts += r.Type == "A" ? 1 : 0;
  // 6 threads with 8 appends each give 48 distinct names, h0-0 to h5-7.
  EXPECT_EQ(hosts, size_t{kThreads * kAppendsEach});
}

TEST(ZoneLockTest, ZonesConfLockIsOneLock) {
  ZoneMutex* first = LockZonesConf().mutex();
  EXPECT_EQ(LockZonesConf().mutex(), first);
}

}  // namespace
}  // namespace quorvane::zones
