#pragma once
// The query histogram: queries of BIND's query log (and its rotated copies)
// counted into equal buckets over a look-back ending now.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"
#include "observe/fresh_cache.hpp"

namespace quorvane::analytics {

inline constexpr int kDefaultBuckets = 24;
inline constexpr std::chrono::hours kDefaultLookBack{24};

struct Bucket {
  Timestamp start;
  Timestamp end;
  int64_t count = 0;
};

struct TimeSeries {
  std::vector<Bucket> buckets;  // oldest first
  int64_t total = 0;
  std::string range;  // the look-back as duration text
  std::string path;   // the main query log
};

struct VolumeQuery {
  std::filesystem::path logPath;  // empty: /var/log/named/query.log
  std::chrono::nanoseconds lookBack{};
  int buckets = 0;
  std::string zone;  // empty: every query
};

// (log path, look-back, bucket count, zone filter), normalised.
using VolumeKey = std::tuple<std::string, int64_t, int, std::string>;
using QueryVolumeCache = FreshCache<VolumeKey, TimeSeries>;

// The log itself, then "<log>.*" beside it in byte order of their paths.
std::vector<std::filesystem::path> candidateFiles(const std::filesystem::path& logPath);

// Counts the queries between now − look-back and now. Only a read error of
// the main log fails; a missing log gives zero counts.
Result<TimeSeries> QueryVolume(QueryVolumeCache& cache, VolumeQuery query, SysNanos now);

}  // namespace quorvane::analytics
