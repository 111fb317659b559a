/*
 * Measures replication by comparing SOA serials and keeps the latest result for readers. A probe
 * first asks the primary for its serials while testing whether each secondary answers, then asks
 * the reachable secondaries about every zone, and finally folds the serials into states and
 * counts. The queries run on a bounded set of threads that write to separate, presized slots and
 * so need no lock. The board swaps in a whole round under its mutex and works out which states
 * changed.
 */
#include "replication/status.hpp"

#include <atomic>
#include <thread>

namespace quorvane::replication {
namespace {

using Serial = std::optional<std::uint32_t>;

// Runs job(i) for i in [0, count) on at most `workers` threads.
template <class Job>
void forEachBounded(std::size_t count, std::size_t workers, const Job& job) {
  // Shared counter that hands each index to exactly one thread.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  // Declared after next and work, so the threads are joined on return before what they reference
  // is destroyed.
  std::vector<std::jthread> pool;
  std::size_t threads = std::min(workers == 0 ? 1 : workers, count);
  // Starts at 1 because the calling thread works as well: 32 workers and 5 jobs make 4 new threads
  // plus the caller.
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  if (count > 0) work();
}

Serial ask(const std::string& zone, const sys::DnsServer& server,
           std::chrono::milliseconds timeout) {
  auto serial = sys::querySoaSerial(zone, server, timeout);
  if (!serial) return std::nullopt;
  return *serial;
}

}  // namespace

std::string_view zoneState(Serial primary, Serial secondary) {
  // Checked first: without the primary's serial there is nothing to compare with, even if the
  // secondary answered.
  if (!primary) return kUnknown;
  if (secondary && *secondary == *primary) return kInSync;
  return kBehind;
}

std::string_view overallState(const SecondaryStatus& status) {
  // One zone behind outweighs any number of unknown ones. With no zones at all both counts are 0
  // and the result is in_sync.
  if (status.behind > 0) return kBehind;
  if (status.unknown == 0) return kInSync;
  return kUnknown;
}

std::map<std::string, SecondaryStatus> probeAll(const std::vector<std::string>& zones,
                                                const std::string& catalog,
                                                const sys::DnsServer& primary,
                                                const std::vector<ProbeTarget>& secondaries,
                                                const ProbeLimits& limits) {
  // First round: every zone here, and whether each secondary answers at all.
  std::vector<Serial> here(zones.size());
  std::vector<std::optional<sys::SoaQueryError>> reach(secondaries.size());
  // One index range covers both kinds of job: with 3 zones and 2 secondaries, 0 to 2 ask the
  // primary and 3 to 4 test the secondaries.
  forEachBounded(zones.size() + secondaries.size(), limits.workers, [&](std::size_t i) {
    if (i < zones.size()) {
      here[i] = ask(zones[i], primary, limits.zoneTimeout);
      return;
    }
    std::size_t s = i - zones.size();
    auto answer = sys::querySoaSerial(catalog, secondaries[s].server, limits.reachTimeout);
    using Kind = sys::SoaQueryError::Kind;
    // Other errors still show that something answered, so such a secondary goes on to the second
    // round.
    if (!answer &&
        (answer.error().kind == Kind::Unreachable || answer.error().kind == Kind::NoAnswer))
      reach[s] = answer.error();
  });
  // Second round: every zone at every secondary that answered.
  std::vector<std::size_t> reachable;
  for (std::size_t s = 0; s < secondaries.size(); ++s)
    if (!reach[s]) reachable.push_back(s);
  std::vector<std::vector<Serial>> there(secondaries.size());
  for (auto s : reachable) there[s].resize(zones.size());
  forEachBounded(reachable.size() * zones.size(), limits.workers, [&](std::size_t i) {
    // Splits the flat index: with 3 zones, i = 7 is zone 1 at the third reachable secondary.
    // Without zones the count is 0, so the division is never reached.
    std::size_t s = reachable[i / zones.size()], z = i % zones.size();
    there[s][z] = ask(zones[z], secondaries[s].server, limits.zoneTimeout);
  });

  Timestamp now = Timestamp::nowUTC();
  std::map<std::string, SecondaryStatus> out;
  for (std::size_t s = 0; s < secondaries.size(); ++s) {
    SecondaryStatus status{.checkedAt = now};
    if (reach[s]) {
      status.state = kUnreachable;
      status.detail = reach[s]->message;
    }
    status.zones.reserve(zones.size());
    for (std::size_t z = 0; z < zones.size(); ++z) {
      // Rows of unreachable secondaries were never sized, so reach must be tested before there is
      // indexed.
      Serial theirs = reach[s] ? Serial{} : there[s][z];
      std::string_view state = reach[s] ? kUnknown : zoneState(here[z], theirs);
      status.zones.push_back({zones[z], here[z], theirs, state});
      if (state == kInSync)
        ++status.inSync;
      else if (state == kBehind)
        ++status.behind;
      else
        ++status.unknown;
    }
    // Needs the finished counts; an unreachable secondary keeps the state set above.
    if (!reach[s]) status.state = overallState(status);
    out.emplace(secondaries[s].id, std::move(status));
  }
  return out;
}

std::vector<StatusBoard::Change> StatusBoard::publish(std::map<std::string, SecondaryStatus> next) {
  std::lock_guard lock(mutex_);
  std::vector<Change> changes;
  std::map<std::string, std::shared_ptr<const SecondaryStatus>> fresh;
  for (auto& [id, status] : next) {
    auto before = entries_.find(id);
    // An id not seen before counts as unknown, so its first in_sync is reported as a change. Ids
    // missing from next vanish without one.
    std::string_view from = before == entries_.end() ? kUnknown : before->second->state;
    if (from != status.state) changes.push_back({id, from, status.state});
    // Moves the status out, so the change has to be recorded before this.
    fresh.emplace(id, std::make_shared<const SecondaryStatus>(std::move(status)));
  }
  entries_ = std::move(fresh);
  return changes;
}

std::shared_ptr<const SecondaryStatus> StatusBoard::get(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto at = entries_.find(id);
  // The caller shares ownership, so its status stays valid after a later publish() replaces the
  // entry.
  return at == entries_.end() ? nullptr : at->second;
}

void StatusBoard::forget(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Also resets the comparison: if the id is published again, its change starts from unknown.
  entries_.erase(id);
}

}  // namespace quorvane::replication
