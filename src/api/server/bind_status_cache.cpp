#include "api/server/bind_status_cache.hpp"

namespace quorvane::api {

bind::ServiceStatus BindStatusCache::get() {
  std::unique_lock lock(mutex_);
  if (last_ && clock_() - last_->at < freshFor_) return last_->status;
  if (renewing_) {
    auto seen = renewals_;
    renewed_.wait(lock, [&] { return renewals_ != seen; });
    if (last_) return last_->status;
    lock.unlock();
    return probe_();  // the renewal failed before it had any answer
  }
  renewing_ = true;
  lock.unlock();
  bind::ServiceStatus status;
  try {
    status = probe_();
  } catch (...) {
    // Waiting callers must not wait for ever on a renewal that failed.
    lock.lock();
    renewing_ = false;
    ++renewals_;
    renewed_.notify_all();
    throw;
  }
  lock.lock();
  last_ = Taken{status, clock_()};
  renewing_ = false;
  ++renewals_;
  renewed_.notify_all();
  return status;
}

}  // namespace quorvane::api
