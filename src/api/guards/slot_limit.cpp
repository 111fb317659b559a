#include "api/guards/slot_limit.hpp"

namespace quorvane::api {

std::shared_ptr<SlotLimit> SlotLimit::create(std::size_t total, std::size_t perClient) {
  return std::shared_ptr<SlotLimit>(new SlotLimit(total, perClient));
}

std::shared_ptr<void> SlotLimit::tryTake(const std::string& clientKey) {
  {
    std::lock_guard lock(mutex_);
    if (held_ >= total_) return nullptr;
    if (perClient_ > 0) {
      auto& mine = byClient_[clientKey];
      if (mine >= perClient_) return nullptr;
      ++mine;
    }
    ++held_;
  }
  // The slot keeps its limit alive, so it may be let go anywhere. It points
  // at the limit only so that it tests true; nothing is deleted through it.
  return std::shared_ptr<void>(static_cast<void*>(this), [self = shared_from_this(), clientKey](
                                                             void*) { self->giveBack(clientKey); });
}

void SlotLimit::giveBack(const std::string& clientKey) {
  std::lock_guard lock(mutex_);
  --held_;
  if (perClient_ == 0) return;
  auto it = byClient_.find(clientKey);
  if (it != byClient_.end() && --it->second == 0) byClient_.erase(it);
}

std::size_t SlotLimit::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace quorvane::api
