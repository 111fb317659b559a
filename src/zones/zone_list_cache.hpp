#pragma once
// The zone list, scanned once and kept while the directories that hold zone
// directories are unchanged, so paging through thousands of zones costs one
// scan instead of one per page. The service's own changes of the list drop
// it; changes made outside show in the directories' modification times.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::zones {

using ZoneNames = std::shared_ptr<const std::vector<std::string>>;

class ZoneListCache {
 public:
  // The zones of `mount` in ScanZones order: the kept list when every
  // directory it read is as it was, else a fresh scan.
  Result<ZoneNames> names(const std::filesystem::path& mount);
  // The service changed the zone list: the next call scans.
  void forget();

 private:
  struct Snapshot {
    std::filesystem::path mount;
    ZoneNames names;
    std::vector<DirStamp> stamps;
  };

  std::mutex mutex_;
  std::uint64_t generation_ = 0;  // bumped by forget()
  std::shared_ptr<const Snapshot> kept_;
};

}  // namespace quorvane::zones
