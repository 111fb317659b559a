/*
 * Sorts each request path into a fixed group, then counts its status and duration under that
 * group, and keeps running totals of zones and records. The enum values serve as array indexes
 * throughout, so the name tables must follow the enum order. Request counts are lock-free, while
 * the tally changes its map and gauges together under a mutex and lets readers load the gauges
 * without it.
 */
#include "metrics/service_metrics.hpp"

#include <optional>
#include <utility>

namespace quorvane::metrics {
namespace {

constexpr std::array<std::pair<std::string_view, RouteGroup>, 12> kApiAreas{{
    {"zones", RouteGroup::Zones},
    {"records", RouteGroup::Records},
    {"dnssec", RouteGroup::Dnssec},
    {"templates", RouteGroup::Templates},
    {"admin", RouteGroup::Admin},
    {"bind", RouteGroup::Bind},
    {"config", RouteGroup::Config},
    {"settings", RouteGroup::Settings},
    {"security", RouteGroup::Security},
    {"analytics", RouteGroup::Analytics},
    {"system", RouteGroup::System},
    {"openapi.json", RouteGroup::OpenAPI},
}};

// One name per RouteGroup value, in enum order. A forgotten entry still compiles and leaves the
// last name empty.
constexpr std::array<std::string_view, static_cast<std::size_t>(RouteGroup::Count)> kGroupNames{
    "health",   "auth",     "setup",     "metrics", "web",     "zones",
    "records",  "dnssec",   "templates", "admin",   "bind",    "config",
    "settings", "security", "analytics", "system",  "openapi", "api_other"};

// The first segment of path after prefix, or nothing when path is not under it.
std::optional<std::string_view> segmentUnder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  // The prefix must end at a segment boundary: /authx is not under /auth. The path /auth itself
  // is, with an empty segment.
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  if (!rest.empty()) rest.remove_prefix(1);
  return rest.substr(0, rest.find('/'));
}

}  // namespace

RouteGroup routeGroupOf(std::string_view path) {
  if (path == "/health") return RouteGroup::Health;
  if (path == "/metrics") return RouteGroup::Metrics;
  if (segmentUnder(path, "/auth")) return RouteGroup::Auth;
  if (segmentUnder(path, "/setup")) return RouteGroup::Setup;
  // Must come before the plain /api test, which matches these paths too. For example,
  // /api/v1/zones/a yields zones, while an unlisted area falls to ApiOther.
  if (auto area = segmentUnder(path, "/api/v1")) {
    for (const auto& [name, group] : kApiAreas)
      if (*area == name) return group;
    return RouteGroup::ApiOther;
  }
  if (segmentUnder(path, "/api")) return RouteGroup::ApiOther;
  return RouteGroup::Web;
}

std::string_view nameOf(RouteGroup group) {
  return kGroupNames[static_cast<std::size_t>(group)];
}

std::string_view nameOf(ZonePhase phase) {
  static constexpr std::array<std::string_view, static_cast<std::size_t>(ZonePhase::Count)> kNames{
      "parse", "render", "check", "commit", "reload", "served"};
  return kNames[static_cast<std::size_t>(phase)];
}

void RequestMetrics::record(std::string_view path, int status, std::chrono::nanoseconds elapsed) {
  auto group = static_cast<std::size_t>(routeGroupOf(path));
  // A status outside 100 to 599 has no counter and would index out of the array; its duration is
  // still observed.
  if (status >= kFirstStatus && status < kFirstStatus + kStatuses)
    byStatus_[group][status - kFirstStatus].inc();
  durations_[group].observe(elapsed);
}

std::uint64_t RequestMetrics::count(RouteGroup group, int status) const {
  if (status < kFirstStatus || status >= kFirstStatus + kStatuses) return 0;
  return byStatus_[static_cast<std::size_t>(group)][status - kFirstStatus].value();
}

const Histogram& RequestMetrics::durations(RouteGroup group) const {
  return durations_[static_cast<std::size_t>(group)];
}

void RecordTally::seed(std::span<const std::string> zones) {
  for (const auto& zone : zones) {
    std::lock_guard lock(mutex_);
    // A zone already in the map keeps its count, so seeding cannot undo a count made earlier.
    if (!counts_.contains(zone)) put(zone, -1);
  }
}

void RecordTally::counted(const std::string& zone, std::size_t records) {
  std::lock_guard lock(mutex_);
  put(zone, static_cast<std::int64_t>(records));
}

void RecordTally::forget(const std::string& zone) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(zone);
  if (it == counts_.end()) return;
  zones_.add(-1);
  // A negative entry was held in uncounted_, not in records_, so each case takes back what put()
  // added.
  if (it->second < 0)
    uncounted_.add(-1);
  else
    records_.add(-it->second);
  counts_.erase(it);
}

// The caller must hold mutex_.
void RecordTally::put(const std::string& zone, std::int64_t records) {
  // A new zone enters as uncounted, so the steps below treat it like a known one. With 5 records,
  // uncounted_ goes up and down by one and records_ gains 5; a recount to 8 then takes off 5 and
  // adds 8.
  auto [it, added] = counts_.try_emplace(zone, -1);
  if (added) {
    zones_.add(1);
    uncounted_.add(1);
  }
  if (it->second < 0)
    uncounted_.add(-1);
  else
    records_.add(-it->second);
  it->second = records;
  if (records < 0)
    uncounted_.add(1);
  else
    records_.add(records);
}

}  // namespace quorvane::metrics
