#include "zones/zone_list_cache.hpp"

#include <time.h>

#include <algorithm>

namespace quorvane::zones {
namespace {

// File times advance in clock ticks: a directory changed within a tick of
// the scan may change again with the same time, so such a scan is used once
// and not kept.
constexpr std::int64_t kTimeGrainNs = 50'000'000;

std::int64_t nowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

Result<ZoneNames> ZoneListCache::names(const std::filesystem::path& mount) {
  std::shared_ptr<const Snapshot> kept;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    kept = kept_;
    generation = generation_;
  }
  // Looked at and scanned without the lock: readers of a large tree must
  // not queue behind one another.
  if (kept && kept->mount == mount &&
      std::all_of(kept->stamps.begin(), kept->stamps.end(),
                  [](const DirStamp& seen) { return dirStamp(seen.dir) == seen.mtimeNs; }))
    return kept->names;
  std::int64_t started = nowNs();
  std::vector<DirStamp> stamps;
  auto scanned = ScanZones(mount, &stamps);
  if (!scanned) return std::unexpected(scanned.error());
  auto names = std::make_shared<const std::vector<std::string>>(std::move(*scanned));
  bool settled = std::all_of(stamps.begin(), stamps.end(), [&](const DirStamp& seen) {
    return seen.mtimeNs >= 0 && seen.mtimeNs + kTimeGrainNs < started;
  });
  std::lock_guard lock(mutex_);
  // A list the service changed meanwhile is not kept.
  if (settled && generation == generation_)
    kept_ = std::make_shared<const Snapshot>(Snapshot{mount, names, std::move(stamps)});
  return names;
}

void ZoneListCache::forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
  kept_.reset();
}

}  // namespace quorvane::zones
