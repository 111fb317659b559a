// The storage gate: a waiting move goes before changes that arrive after
// it, and gives up (letting changes in again) when those in flight do not
// finish within its limit.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zones/zone_locks.hpp"

namespace quorvane::zones {
namespace {

using namespace std::chrono_literals;

void waitUntil(const std::function<bool()>& ready) {
  while (!ready()) std::this_thread::yield();
}

TEST(StorageGate, AWaitingMoveGoesBeforeChangesThatArriveAfterIt) {
  StorageGate gate;
  std::mutex orderMutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard lock(orderMutex);
    order.push_back(std::move(what));
  };
  auto inFlight = std::make_optional(gate.share());
  std::jthread move([&] {
    auto held = gate.hold(1h);
    ASSERT_TRUE(held);
    note("move");
  });
  waitUntil([&] { return gate.waitingMoves() == 1; });
  std::jthread late([&] {
    auto shared = gate.share();
    note("change");
  });
  // The change in flight finishes; the move is next, the late change after it.
  inFlight.reset();
  move.join();
  late.join();
  EXPECT_EQ(order, (std::vector<std::string>{"move", "change"}));
}

TEST(StorageGate, AMoveThatCannotGetInGivesUpAndLetsChangesInAgain) {
  StorageGate gate;
  auto inFlight = gate.share();
  EXPECT_FALSE(gate.hold(1ms)) << "a change in flight keeps the move out";
  EXPECT_EQ(gate.waitingMoves(), 0u);
  auto another = gate.share();  // would block forever if the move still counted as waiting
  SUCCEED();
}

TEST(StorageGate, AHeldGateLetsChangesInOnceReleased) {
  StorageGate gate;
  auto held = gate.hold(1ms);
  ASSERT_TRUE(held);
  bool changed = false;
  std::jthread change([&] {
    auto shared = gate.share();
    changed = true;
  });
  held.reset();
  change.join();
  EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace quorvane::zones
