/*
 * Keeps weak references to cancel signals, pruned on each add, so that one call can fire those
 * still owned elsewhere.
 */
#include "http/session.hpp"

#include <mutex>

namespace quorvane::http {

void LiveStreams::add(const std::shared_ptr<CancelSignal>& cancel) {
  std::lock_guard lock(mutex_);
  std::erase_if(signals_, [](const auto& signal) { return signal.expired(); });
  signals_.push_back(cancel);
}

void LiveStreams::fireAll() {
  std::lock_guard lock(mutex_);
  for (const auto& signal : signals_)
    if (auto live = signal.lock()) live->fire();
}

}  // namespace quorvane::http
