#pragma once
// Changes of one zone that arrive while one of its changes is in progress
// wait here; the next step takes all of them at once, so they share one
// parse, render, check, commit and reload. Each still gets its own outcome.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/zones/zone_service.hpp"

namespace quorvane::api {

// One request's change as it waits: who asks, for which zone id (as given),
// and what to do.
struct QueuedChange {
  const Actor& actor;
  std::string_view id;
  const ChangeTexts& texts;
  const ZoneChangeFn& change;
};

class ChangeQueue {
 public:
  // The changes waiting when it is called, in arrival order, the leading
  // one among them. A step calls it once, after taking the zone's lock, so
  // changes that arrive while the lock is busy join.
  using Take = std::function<std::vector<const QueuedChange*>()>;
  // One outcome per change `take` handed it, in the same order.
  using Step =
      std::function<std::vector<ZoneOutcome>(const QueuedChange& leading, const Take& take)>;

  // Queues `change` under `key` and returns its outcome, from a step run on
  // this thread or on the thread of an earlier change of the same key.
  ZoneOutcome submit(const std::string& key, const QueuedChange& change, const Step& step);
  // Changes of `key` waiting for the next step.
  std::size_t waiting(const std::string& key);

 private:
  struct Waiter;
  struct Line {
    std::vector<Waiter*> waiting;
    bool leading = false;
  };
  void settle(const std::string& key, const std::vector<Waiter*>& batch,
              std::vector<ZoneOutcome> outcomes);

  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::string, Line> lines_;
};

}  // namespace quorvane::api
