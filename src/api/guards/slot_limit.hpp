#pragma once
// Caps how many of one kind of long or costly request run at once, overall
// and per client, so a few callers cannot hold every thread or stream.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorvane::api {

class SlotLimit : public std::enable_shared_from_this<SlotLimit> {
 public:
  // total: slots held at once; perClient: by one client key (0: no own cap).
  static std::shared_ptr<SlotLimit> create(std::size_t total, std::size_t perClient = 0);

  // A held slot, given back when the last copy goes; nothing when full.
  std::shared_ptr<void> tryTake(const std::string& clientKey = {});

  std::size_t held() const;

 private:
  SlotLimit(std::size_t total, std::size_t perClient) : total_(total), perClient_(perClient) {}
  void giveBack(const std::string& clientKey);

  const std::size_t total_, perClient_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  std::map<std::string, std::size_t> byClient_;
};

}  // namespace quorvane::api
