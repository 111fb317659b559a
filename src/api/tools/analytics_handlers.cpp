/*
 * Answers the dashboard's reads from three sources: the zone files, the query log and the journal
 * of the BIND service. Record counts go through a cache keyed by mount point, while the query log
 * is served either as a histogram or as a live stream. The live stream runs until its feed ends or
 * a write fails. Count parameters that are unreadable or not positive fall back to defaults
 * instead of refusing the request.
 */
#include "api/tools/analytics_handlers.hpp"

#include <charconv>
#include <chrono>
#include <map>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "core/json.hpp"
#include "observe/analytics_json.hpp"
#include "observe/duration_text.hpp"
#include "observe/journal_events.hpp"
#include "observe/query_feed.hpp"
#include "observe/query_volume.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

constexpr int kMaxBuckets = 1440;
constexpr std::chrono::seconds kPingEvery{20};

// A decimal integer, else nothing; out-of-range values are clamped.
std::optional<long long> integerParam(std::string_view text) {
  // std::from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text voids the whole value, so "12x" gives nothing. On overflow from_chars still
  // moves end past all the digits, so a number that is too large passes this test and is clamped
  // below.
  if (text.empty() || end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range)
    return text.front() == '-' ? std::numeric_limits<long long>::min()
                               : std::numeric_limits<long long>::max();
  if (error != std::errc()) return std::nullopt;
  return value;
}

SysNanos now() {
  return Timestamp::nowUTC().instant;
}

std::string errorEvent(std::string_view message) {
  // JSON escapes line breaks, so the message stays on one data line.
  return "event: error\ndata: " + json::mustJSON(boost::json::object{{"message", message}}) +
         "\n\n";
}

// Pings every 20 seconds keep proxies from closing a quiet stream.
void streamQueries(analytics::QueryFeed& feed, http::StreamWriter& out) {
  using Clock = std::chrono::steady_clock;
  // An absolute deadline that moves only when a ping is sent; query events in between do not push
  // it back.
  auto nextPing = Clock::now() + kPingEvery;
  for (;;) {
    auto next = feed.next(nextPing);
    std::string chunk;
    if (auto* event = std::get_if<analytics::QueryEvent>(&next)) {
      chunk = "data: " + json::mustJSON(analytics::toJson(*event)) + "\n\n";
    } else if (std::holds_alternative<analytics::QueryFeed::Timeout>(next)) {
      chunk = ": ping\n\n";
      nextPing = Clock::now() + kPingEvery;
    } else {
      // Neither an event nor a timeout: the feed is over.
      return;
    }
    if (!out.write(chunk)) return;
  }
}

}  // namespace

int bucketCount(const http::Request& request) {
  auto n = integerParam(request.queryValue("buckets"));
  if (!n || *n <= 0) return analytics::kDefaultBuckets;
  // The limit is applied while the value is still a long long, so 9999999999 becomes 1440 instead
  // of being cut by the cast.
  return static_cast<int>(std::min<long long>(*n, kMaxBuckets));
}

Result<std::vector<analytics::TypeCount>> CountRecordTypes(analytics::TypeCountCache& cache,
                                                           const std::filesystem::path& mount) {
  // Taken before the zone files are read and stored with the result, so the time the scan takes
  // counts towards the entry's age.
  SysNanos started = now();
  if (auto cached = cache.fresh(mount.string(), started)) return std::move(*cached);
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::map<std::string, int64_t> counts;
  for (const auto& name : *names) {
    auto file = zones::ZoneFilePath(mount, name);
    // A name without a usable path is turned into a failed result and skipped like a file that
    // does not parse, so one bad zone does not fail the whole count.
    auto records = file ? zones::ParseZoneFile(*file) : fail("no zone named " + name);
    if (!records) continue;
    for (const auto& record : *records) ++counts[record.Type];
  }
  auto ranked = analytics::rankTypeCounts(counts);
  cache.store(mount.string(), ranked, started);
  return ranked;
}

http::Response AnalyticsTypes(H& h, const http::Request&) {
  auto counts = CountRecordTypes(h.analytics.types, h.mountPoint());
  if (!counts) return faultAnswer("type count failed", counts.error());
  return answerValue(200, analytics::toJson(*counts));
}

http::Response AnalyticsQueries(H& h, const http::Request& request) {
  analytics::VolumeQuery query{
      .logPath = h.paths.queryLog(),
      .lookBack =
          analytics::parseDurationDefault(request.queryValue("range"), analytics::kDefaultLookBack),
      .buckets = bucketCount(request),
      .zone = request.queryValue("zone"),
  };
  auto series = analytics::QueryVolume(h.analytics.volume, std::move(query), now());
  if (!series) return faultAnswer("query log read failed", series.error());
  return answerValue(200, analytics::toJson(*series));
}

http::Response AnalyticsTail(H& h, const http::Request& request) {
  // The closure holds its own cancel and path, so it does not refer back to request or h.
  auto response = http::Response::eventStream(
      [cancel = request.cancel, path = h.paths.queryLog()](http::StreamWriter& out) {
        auto feed = analytics::TailQueryLog(cancel, path);
        if (!feed) {
          // The answer is already an event stream here, so the failure is sent as an event and not
          // as an HTTP status.
          out.write(errorEvent(feed.error().message));
          return;
        }
        streamQueries(**feed, out);
      });
  response.header("X-Accel-Buffering", "no");
  return response;
}

http::Response SystemEvents(H& h, const http::Request& request) {
  auto n = integerParam(request.queryValue("n"));
  // A number above the maximum gives the default, not the maximum, unlike "buckets", which is cut
  // to its limit.
  int count = n && *n > 0 && *n <= analytics::kMaxJournalCount ? static_cast<int>(*n)
                                                               : analytics::kDefaultJournalCount;
  // Routine noise (root priming) is left out unless "all" asks for it.
  bool all = request.queryValue("all") == "true";
  auto events = analytics::JournalEvents(h.Config.Get("BIND_SERVICE"), count, all);
  if (!events) return faultAnswer("journal read failed", events.error());
  return answerValue(200, analytics::toJson(*events));
}

}  // namespace quorvane::api
