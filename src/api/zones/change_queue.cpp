/*
 * Combines concurrent changes of one key into a single step. Each caller queues a waiter and
 * sleeps until it has an outcome or the line has no leader; in the second case it leads, runs the
 * step with the mutex released, and settle hands out the outcomes. The mutex guards the lines and
 * the handover of outcomes.
 */
#include "api/zones/change_queue.hpp"

#include <optional>

namespace quorvane::api {

// Lives on the stack of its submit call, so its pointer must leave the line before that call ends.
struct ChangeQueue::Waiter {
  const QueuedChange* change;
  std::optional<ZoneOutcome> outcome{};
};

ZoneOutcome ChangeQueue::submit(const std::string& key, const QueuedChange& change,
                                const Step& step) {
  Waiter mine{&change};
  std::unique_lock lock(mutex_);
  lines_[key].waiting.push_back(&mine);
  // A waiter without an outcome is still in its line, so the line exists.
  answered_.wait(lock, [&] { return mine.outcome || !lines_[key].leading; });
  if (mine.outcome) return std::move(*mine.outcome);
  lines_[key].leading = true;
  lock.unlock();

  std::vector<Waiter*> batch;
  Take take = [&] {
    std::lock_guard taking(mutex_);
    // Emptying the line here leaves later arrivals for the next leader.
    batch = std::exchange(lines_[key].waiting, {});
    std::vector<const QueuedChange*> changes;
    changes.reserve(batch.size());
    for (auto* waiter : batch) changes.push_back(waiter->change);
    return changes;
  };
  std::vector<ZoneOutcome> outcomes;
  try {
    outcomes = step(change, take);
  } catch (...) {
    // Nobody may wait forever: the others fail too; this thread's failure
    // goes on to the failure guard.
    if (batch.empty()) take();
    settle(key, batch, {});
    throw;
  }
  // Relies on the step having called take, which put this thread's own waiter into the batch.
  settle(key, batch, std::move(outcomes));
  return std::move(*mine.outcome);
}

std::size_t ChangeQueue::waiting(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto line = lines_.find(key);
  return line == lines_.end() ? 0 : line->second.waiting.size();
}

void ChangeQueue::settle(const std::string& key, const std::vector<Waiter*>& batch,
                         std::vector<ZoneOutcome> outcomes) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // With three waiters and one outcome, the first gets it and the other two get the fault.
    if (i < outcomes.size()) {
      batch[i]->outcome.emplace(std::move(outcomes[i]));
    } else {
      batch[i]->outcome.emplace(std::unexpected(
          fault("zone change failed", Error{"the change step stopped unexpectedly"})));
    }
  }
  Line& line = lines_[key];
  line.leading = false;
  if (line.waiting.empty()) lines_.erase(key);
  // Waiters of all keys share this condition variable, so waking just one could pick a thread of
  // another key.
  answered_.notify_all();
}

}  // namespace quorvane::api
