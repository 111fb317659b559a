#pragma once
// Results of expensive reads, handed out unchanged for 30 seconds. The lock
// is held only to look up or store: two callers that miss at once both
// compute and the later store wins. A failed computation is never stored.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/time_format.hpp"

namespace quorvane::analytics {

inline constexpr std::chrono::seconds kCacheFreshFor{30};

template <class Key, class Value>
class FreshCache {
 public:
  std::optional<Value> fresh(const Key& key, SysNanos now) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    auto age = now - found->second.computedAt;
    if (age < std::chrono::nanoseconds::zero() || age >= kCacheFreshFor) return std::nullopt;
    return found->second.value;
  }

  void store(Key key, Value value, SysNanos computedAt) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(key), Entry{std::move(value), computedAt});
  }

 private:
  struct Entry {
    Value value;
    SysNanos computedAt;
  };
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

}  // namespace quorvane::analytics
