#include "http/worker_pool.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include "http/recovery.hpp"

namespace quorvane::http {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queueLimit, int niceness)
    : queueLimit_(queueLimit) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, niceness] { work(niceness); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool WorkerPool::trySubmit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Each idle thread takes one queued job; beyond those, queueLimit_ may wait.
    if (stopping_ || queue_.size() >= idle_ + queueLimit_) return false;
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void WorkerPool::work(int niceness) {
  // Linux keeps the nice value per thread. Failing leaves the thread at the
  // process's priority, which only costs fairness, so it is not reported.
  if (niceness != 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job();
    } catch (...) {
      reportRecovered("worker");
    }
  }
}

}  // namespace quorvane::http
