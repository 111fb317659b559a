#pragma once
// A fixed set of threads running queued jobs. The queue is bounded: a full
// pool refuses a job instead of growing, so a flood of requests costs a
// quick refusal rather than a thread each.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::http {

class WorkerPool {
 public:
  // threads run jobs; up to queueLimit more wait for a free thread. A
  // positive niceness lowers the threads' CPU share against the rest of the
  // process (and the programs they start) when the cores are contended.
  WorkerPool(std::size_t threads, std::size_t queueLimit, int niceness = 0);
  // Runs the jobs already queued, then joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when every thread is busy and the queue is full.
  bool trySubmit(std::function<void()> job);

 private:
  void work(int niceness);

  const std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvane::http
