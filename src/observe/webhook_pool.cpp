#include "observe/webhook_pool.hpp"

#include <unistd.h>

#include <exception>
#include <string>
#include <system_error>

namespace quorvane::webhooks {

void reportOnStandardError(std::string_view what) {
  std::string line = "[ERROR] webhook task failed: " + std::string(what) + "\n";
  // Nowhere else to tell when standard error itself fails.
  (void)!::write(2, line.data(), line.size());
}

TaskPool::TaskPool(std::size_t keptWorkers, std::chrono::milliseconds idleExit,
                   TaskFailureReport report)
    : keptWorkers_(keptWorkers == 0 ? 1 : keptWorkers),
      idleExit_(idleExit),
      report_(std::move(report)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < keptWorkers_; ++i) startWorker();
}

TaskPool::~TaskPool() {
  std::vector<std::thread> all;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    for (auto& [id, thread] : threads_) all.push_back(std::move(thread));
    threads_.clear();
    for (auto& thread : finished_) all.push_back(std::move(thread));
    finished_.clear();
  }
  ready_.notify_all();
  idle_.notify_all();
  for (auto& thread : all) thread.join();
}

bool TaskPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
    // Each waiting worker takes one task; a task beyond them gets a thread.
    if (queue_.size() > waiting_) {
      try {
        startWorker();
      } catch (const std::system_error&) {
        // Out of threads: the task stays queued for the next free worker.
      }
    }
  }
  ready_.notify_one();
  joinFinished();
  return true;
}

void TaskPool::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (queue_.empty() && running_ == 0); });
}

std::size_t TaskPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

// Called with the lock held, so the new worker finds its own entry.
void TaskPool::startWorker() {
  std::thread thread([this] { work(); });
  auto id = thread.get_id();
  threads_.emplace(id, std::move(thread));
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++waiting_;
    bool woken = ready_.wait_for(lock, idleExit_, [this] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (stopping_) return;  // the destructor holds this thread's handle
    if (!woken) {
      if (threads_.size() <= keptWorkers_) continue;
      auto self = threads_.find(std::this_thread::get_id());
      finished_.push_back(std::move(self->second));
      threads_.erase(self);
      return;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    // Delivery failures are values inside the task; a throw is a fault worth a report.
    try {
      task();
    } catch (const std::exception& error) {
      if (report_) report_(error.what());
    } catch (...) {
      if (report_) report_("unknown exception");
    }
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

// Joined outside the lock: an ended worker still has to release it.
void TaskPool::joinFinished() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(finished_);
  }
  for (auto& thread : ended) thread.join();
}

}  // namespace quorvane::webhooks
