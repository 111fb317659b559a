/*
 * Checks that TaskPool starts threads as needed so that no task queues behind a blocked one, and
 * that it shrinks back to its kept workers afterwards. A Gate holds tasks on their threads for as
 * long as a test wants, which makes "running at the same time" a certainty and not a matter of
 * timing. The tests let the pool finish before a Gate goes out of scope, because its tasks point
 * back to it.
 */
#include "observe/webhook_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::webhooks {
namespace {

using namespace std::chrono_literals;

// Only guards a broken pool against hanging the run; never a speed check.
constexpr auto kHangGuard = 60s;

// Tasks that hold their thread until the gate opens, counting starts and ends.
class Gate {
 public:
  std::function<void()> task() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      // Waiting releases the mutex, so other tasks can enter and be counted while this one is
      // held.
      changed_.wait(lock, [this] { return open_; });
      ++ended_;
    };
  }
  bool waitStarted(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return started_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    // Held tasks and a test in waitStarted share this condition variable, so everyone has to be
    // woken.
    changed_.notify_all();
  }
  int ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int ended_ = 0;
  bool open_ = false;
};

TEST(TaskPool, ATaskNeverWaitsBehindBlockedOnes) {
  // Two workers are kept and extra ones may idle for 30 seconds, so eight blocked tasks need at
  // least six additional threads.
  TaskPool pool(2, 30s);
  Gate gate;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(pool.submit(gate.task()));
  // Every blocked task runs at once, beyond the kept workers.
  ASSERT_TRUE(gate.waitStarted(8));
  EXPECT_GE(pool.threadCount(), 8u);

  std::promise<void> ran;
  ASSERT_TRUE(pool.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(kHangGuard), std::future_status::ready);
  // No blocked task has ended, so the ninth ran beside them and not after them.
  EXPECT_EQ(gate.ended(), 0);

  gate.open();
  pool.waitIdle();
  EXPECT_EQ(gate.ended(), 8);
}

TEST(TaskPool, ABurstIsRunWhole) {
  TaskPool pool(4, 30s);
  std::atomic<int> done{0};
  constexpr int kBurst = 10'000;
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_TRUE(pool.submit([&] { done.fetch_add(1); }));
  }
  pool.waitIdle();
  EXPECT_EQ(done.load(), kBurst);
}

TEST(TaskPool, TasksSubmittedByTasksAreWaitedFor) {
  TaskPool pool(1, 30s);
  std::atomic<int> done{0};
  // The inner tasks are submitted while the outer one still runs, so the pool has unfinished work
  // throughout and waitIdle must not return early.
  ASSERT_TRUE(pool.submit([&] {
    for (int i = 0; i < 3; ++i) {
      pool.submit([&] { done.fetch_add(1); });
    }
  }));
  pool.waitIdle();
  EXPECT_EQ(done.load(), 3);
}

TEST(TaskPool, ExtraThreadsEndOnceIdleAndKeptOnesServeOn) {
  TaskPool pool(2, 20ms);
  EXPECT_EQ(pool.threadCount(), 2u);
  Gate gate;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.submit(gate.task()));
  ASSERT_TRUE(gate.waitStarted(6));
  EXPECT_GE(pool.threadCount(), 6u);
  gate.open();
  pool.waitIdle();

  auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  // Threads end some time after their 20 ms of idleness, so the count is polled. The exact check
  // afterwards also fails if a kept worker has gone.
  while (pool.threadCount() > 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(pool.threadCount(), 2u);

  std::promise<void> ran;
  ASSERT_TRUE(pool.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(kHangGuard), std::future_status::ready);
}

TEST(TaskPool, DestructionWaitsForRunningTasks) {
  auto pool = std::make_unique<TaskPool>(1, 30s);
  Gate gate;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool->submit(gate.task()));
  ASSERT_TRUE(gate.waitStarted(3));
  gate.open();
  // No waitIdle here: the destructor alone must wait, including for the two tasks beyond the
  // single kept worker.
  pool.reset();
  EXPECT_EQ(gate.ended(), 3);
}

TEST(TaskPool, AThrowingTaskIsReportedAndTheWorkerCarriesOn) {
  std::mutex mutex;
  std::vector<std::string> reports;
  TaskPool pool(1, 30s, [&](std::string_view what) {
    std::lock_guard lock(mutex);
    // The text arrives as a view, so it is copied before the exception behind it can go away.
    reports.emplace_back(what);
  });
  ASSERT_TRUE(pool.submit([] { throw std::runtime_error("curl handle exhausted"); }));
  ASSERT_TRUE(pool.submit([] { throw 42; }));
  std::promise<void> ran;
  ASSERT_TRUE(pool.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(kHangGuard), std::future_status::ready);
  // The last task may finish before the reports of the other two are in, so its signal alone is
  // not enough.
  pool.waitIdle();
  std::lock_guard lock(mutex);
  std::sort(reports.begin(), reports.end());  // tasks may run on several threads
  EXPECT_EQ(reports, (std::vector<std::string>{"curl handle exhausted", "unknown exception"}));
}

}  // namespace
}  // namespace quorvane::webhooks
