#pragma once
// The live query feed: `tail -n 0 -F` on the query log, its parsed lines
// handed over through a queue of 32 events. A slow reader of the queue slows
// the reader thread, which lets the pipe from tail fill.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <variant>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "observe/query_line.hpp"

namespace quorvane::analytics {

inline constexpr size_t kFeedQueueSize = 32;

class QueryFeed {
 public:
  struct Timeout {};
  struct Closed {};
  using Next = std::variant<QueryEvent, Timeout, Closed>;

  // Starts tail; the feed ends when cancel fires or tail ends.
  QueryFeed(std::shared_ptr<CancelSignal> cancel, std::filesystem::path logPath);
  // Cancels a feed that still runs and waits until tail has exited.
  ~QueryFeed();
  QueryFeed(const QueryFeed&) = delete;
  QueryFeed& operator=(const QueryFeed&) = delete;

  // The next event, or Timeout at the deadline, or Closed once tail has
  // exited and every event was taken.
  Next next(std::chrono::steady_clock::time_point deadline);

 private:
  void readTail(const std::filesystem::path& logPath);
  // False when the feed was abandoned while waiting for room.
  bool push(QueryEvent event);

  std::shared_ptr<CancelSignal> cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueryEvent> queue_;
  bool closed_ = false;     // tail has exited
  bool abandoned_ = false;  // the reader of the queue has gone
  std::thread reader_;
};

// Fails with "tail command not available: …" when tail is not on the path.
Result<std::unique_ptr<QueryFeed>> TailQueryLog(std::shared_ptr<CancelSignal> cancel,
                                                const std::filesystem::path& logPath);

}  // namespace quorvane::analytics
