#include "observe/query_feed.hpp"

#include "observe/log_lines.hpp"
#include "sys/process.hpp"

namespace quorvane::analytics {

QueryFeed::QueryFeed(std::shared_ptr<CancelSignal> cancel, std::filesystem::path logPath)
    : cancel_(std::move(cancel)), reader_([this, path = std::move(logPath)] { readTail(path); }) {}

QueryFeed::~QueryFeed() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    // The feed ends only with its client, so a tail still running means
    // the request is over: cancelling it kills tail.
    if (!closed_) cancel_->fire();
  }
  changed_.notify_all();
  reader_.join();
}

void QueryFeed::readTail(const std::filesystem::path& logPath) {
  // -F follows the log by name across BIND's rotations; -n 0 starts at its end.
  sys::run({.argv = {"tail", "-n", "0", "-F", logPath.string()},
            .capture = sys::Capture::Lines,
            // Follows the log while its client stays: the cancellation is its limit.
            .timeLimit = std::nullopt,
            .cancel = cancel_,
            .onLine = [this](std::string_view line) {
              if (line.size() > kMaxLogLine) return;
              if (auto event = ParseQueryLine(line)) push(std::move(*event));
            }});
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool QueryFeed::push(QueryEvent event) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kFeedQueueSize || abandoned_; });
  if (abandoned_) return false;
  queue_.push_back(std::move(event));
  lock.unlock();
  changed_.notify_all();
  return true;
}

QueryFeed::Next QueryFeed::next(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_until(lock, deadline, [this] { return !queue_.empty() || closed_; }))
    return Timeout{};
  if (queue_.empty()) return Closed{};
  QueryEvent event = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return event;
}

Result<std::unique_ptr<QueryFeed>> TailQueryLog(std::shared_ptr<CancelSignal> cancel,
                                                const std::filesystem::path& logPath) {
  if (!sys::lookPath("tail"))
    return fail("tail command not available: exec: \"tail\": executable file not found in $PATH");
  std::filesystem::path path =
      logPath.empty() ? std::filesystem::path("/var/log/named/query.log") : logPath;
  return std::make_unique<QueryFeed>(std::move(cancel), std::move(path));
}

}  // namespace quorvane::analytics
