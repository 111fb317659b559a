#pragma once
// A fixed set of worker threads draining one queue, so a burst of changes
// cannot start an unbounded number of threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::webhooks {

class TaskPool {
 public:
  TaskPool(std::size_t workers, std::size_t maxQueued);
  // Lets running tasks finish, drops the queued ones, joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // False when the queue is full or the pool is stopping; the task is dropped.
  bool submit(std::function<void()> task);
  // Blocks until the queue is empty and no task runs, including tasks that
  // running tasks submit.
  void waitIdle();

 private:
  void work();

  const std::size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace quorvane::webhooks
