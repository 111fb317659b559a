#pragma once
// Fires once when the client of a request goes away; long-running work
// (streams, child processes) waits on it or polls it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvane {

class CancelSignal {
 public:
  void fire() {
    {
      std::lock_guard lock(mutex_);
      fired_ = true;
    }
    changed_.notify_all();
  }

  bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }

  // Sleeps up to timeout; true when the signal fired (before or during).
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return fired_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool fired_ = false;
};

}  // namespace quorvane
