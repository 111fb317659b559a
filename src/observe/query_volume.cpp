/*
 * Counts logged queries into equal time buckets, optionally for one zone only, and keeps the
 * finished series in a cache. QueryVolume first normalises the request, since both the cache key
 * and Histogram rely on its defaults, and returns a cached series if there is one. Otherwise it
 * feeds the lines of the main log and its rotated copies to one Histogram, which parses, filters
 * and counts them, then stores and returns the result.
 */
#include "observe/query_volume.hpp"

#include <algorithm>
#include <system_error>

#include "observe/duration_text.hpp"
#include "observe/log_lines.hpp"
#include "observe/query_line.hpp"

namespace quorvane::analytics {
namespace fs = std::filesystem;
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// Only text is folded; lowered must already be in lower case or nothing with a capital in it would
// match.
bool equalsLower(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lowered[i]) return false;
  return true;
}

// The name is the zone or lies below it; the filter is already lower case.
bool inZone(std::string_view name, std::string_view zone) {
  if (equalsLower(name, zone)) return true;
  if (name.size() <= zone.size()) return false;
  return name[name.size() - zone.size() - 1] == '.' &&
         equalsLower(name.substr(name.size() - zone.size()), zone);
}

// Spellings of the same request end up with one cache key: "Example.COM." and "example.com" are
// the same zone. A zone of "." becomes empty, which means no filter.
VolumeQuery normalised(VolumeQuery query) {
  std::transform(query.zone.begin(), query.zone.end(), query.zone.begin(), lower);
  if (!query.zone.empty() && query.zone.back() == '.') query.zone.pop_back();
  if (query.logPath.empty()) query.logPath = "/var/log/named/query.log";
  if (query.lookBack <= std::chrono::nanoseconds::zero()) query.lookBack = kDefaultLookBack;
  if (query.buckets <= 0) query.buckets = kDefaultBuckets;
  return query;
}

Timestamp local(SysNanos instant) {
  return Timestamp{instant, localOffsetAt(instant)};
}

class Histogram {
 public:
  // The query must be normalised, as its bucket count is a divisor, and must outlive the
  // histogram, as zone_ is a view of its string.
  Histogram(const VolumeQuery& query, SysNanos now)
      : zone_(query.zone),
        start_(now - query.lookBack),
        now_(now),
        width_(query.lookBack / query.buckets) {
    series_.range = formatDuration(query.lookBack);
    series_.path = query.logPath.string();
    series_.buckets.reserve(static_cast<size_t>(query.buckets));
    for (int i = 0; i < query.buckets; ++i) {
      SysNanos begin = start_ + width_ * i;
      series_.buckets.push_back(Bucket{local(begin), local(begin + width_), 0});
    }
  }

  void add(std::string_view line) {
    auto query = scanQueryLine(line, clock_);
    if (!query || query->time < start_ || query->time > now_) return;
    if (!zone_.empty() && !inZone(query->name, zone_)) return;
    // A look-back shorter than the bucket count in nanoseconds has buckets
    // of zero width: such a query counts where its offset points.
    auto width = std::max(width_.count(), int64_t{1});
    int64_t index = (query->time - start_).count() / width;
    // A query exactly at now_ lands one past the end: 24 hours in 24 buckets gives index 24, which
    // is counted in bucket 23. The remainder of an uneven division goes there too.
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(series_.buckets.size()) - 1);
    ++series_.buckets[static_cast<size_t>(index)].count;
    ++series_.total;
  }

  TimeSeries take() { return std::move(series_); }

 private:
  std::string_view zone_;
  SysNanos start_, now_;
  std::chrono::nanoseconds width_;
  LocalMinuteClock clock_;
  TimeSeries series_;
};

}  // namespace

std::vector<fs::path> candidateFiles(const fs::path& logPath) {
  std::vector<fs::path> files{logPath};
  // The dot keeps neighbours such as "query.log2" out.
  std::string prefix = logPath.filename().string() + ".";
  std::vector<std::string> rotated;
  // A directory that cannot be read ends the walk without an exception, leaving the main log and
  // whatever was found so far.
  std::error_code ec;
  for (fs::directory_iterator it(logPath.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) rotated.push_back(it->path().string());
  }
  std::sort(rotated.begin(), rotated.end());
  files.insert(files.end(), rotated.begin(), rotated.end());
  return files;
}

Result<TimeSeries> QueryVolume(QueryVolumeCache& cache, VolumeQuery query, SysNanos now) {
  query = normalised(std::move(query));
  VolumeKey key{query.logPath.string(), query.lookBack.count(), query.buckets, query.zone};
  if (auto cached = cache.fresh(key, now)) return std::move(*cached);

  Histogram histogram(query, now);
  auto files = candidateFiles(query.logPath);
  for (size_t i = 0; i < files.size(); ++i) {
    auto read = forEachLogLine(files[i], [&](std::string_view line) { histogram.add(line); });
    // Rotated copies come and go while BIND writes: only the main log counts.
    if (!read && i == 0) return std::unexpected(read.error());
  }
  TimeSeries series = histogram.take();
  // Reached only when the main log gave no error, so a failed read is not cached.
  cache.store(std::move(key), series, now);
  return series;
}

}  // namespace quorvane::analytics
