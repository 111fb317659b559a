#pragma once
// Background threads for webhook deliveries. Every task starts at once: an
// idle worker takes it, or a new thread is started for it, so a delivery
// never waits behind slow ones to other endpoints and none is dropped. A few
// workers stay for reuse; extra ones end after idling a while.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::webhooks {

// Told what a task threw; the default writes it to standard error.
using TaskFailureReport = std::function<void(std::string_view what)>;
void reportOnStandardError(std::string_view what);

class TaskPool {
 public:
  // `keptWorkers` (at least one) start now and never end before the pool;
  // threads beyond them end once idle for `idleExit`. A task that throws is
  // reported and the worker carries on.
  TaskPool(std::size_t keptWorkers, std::chrono::milliseconds idleExit,
           TaskFailureReport report = reportOnStandardError);
  // Lets running tasks finish, drops tasks still waiting for a thread, joins
  // every thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // False only once the pool is stopping. When no thread can be started the
  // task waits for the next free worker instead.
  bool submit(std::function<void()> task);
  // Blocks until no task waits or runs, including tasks that running tasks
  // submit.
  void waitIdle();
  // Threads alive now, busy or idle.
  std::size_t threadCount() const;

 private:
  void startWorker();
  void work();
  void joinFinished();

  const std::size_t keptWorkers_;
  const std::chrono::milliseconds idleExit_;
  const TaskFailureReport report_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t waiting_ = 0;  // workers waiting for a task
  std::size_t running_ = 0;  // tasks running
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> finished_;  // ended extra workers, joined later
};

}  // namespace quorvane::webhooks
