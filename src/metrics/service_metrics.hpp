#pragma once
// Every metric the service exports, built once at start and handed by
// reference to the parts that count. Labels come from fixed sets, so a
// client cannot grow the number of series.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "metrics/instruments.hpp"

namespace quorvane::metrics {

// Requests are counted by the area of the API they reach, never by raw path.
enum class RouteGroup {
  Health,
  Auth,
  Setup,
  Metrics,
  Web,
  Zones,
  Records,
  Dnssec,
  Templates,
  Admin,
  Bind,
  Config,
  Settings,
  Security,
  Analytics,
  System,
  OpenAPI,
  ApiOther,
  Count
};
RouteGroup routeGroupOf(std::string_view path);
std::string_view nameOf(RouteGroup group);

class RequestMetrics {
 public:
  void record(std::string_view path, int status, std::chrono::nanoseconds elapsed);

  static constexpr int kFirstStatus = 100;
  static constexpr int kStatuses = 500;  // 100 to 599
  static constexpr std::size_t kGroups = static_cast<std::size_t>(RouteGroup::Count);
  std::uint64_t count(RouteGroup group, int status) const;
  const Histogram& durations(RouteGroup group) const;

 private:
  std::array<std::array<Counter, kStatuses>, kGroups> byStatus_;
  std::array<Histogram, kGroups> durations_;
};

// The phases of one zone change step.
enum class ZonePhase { Parse, Render, Check, Commit, Reload, Served, Count };
std::string_view nameOf(ZonePhase phase);

class ZonePhases {
 public:
  ZonePhases() = default;
  Histogram* operator[](ZonePhase phase) { return &phases_[static_cast<std::size_t>(phase)]; }
  const Histogram& at(ZonePhase phase) const { return phases_[static_cast<std::size_t>(phase)]; }

 private:
  struct PhaseHistogram : Histogram {
    PhaseHistogram() : Histogram(kPhaseBounds) {}
  };
  std::array<PhaseHistogram, static_cast<std::size_t>(ZonePhase::Count)> phases_;
};

// Zones and their records as last counted: each zone's count is updated
// whenever the service writes it, so a scrape never reads a zone file.
class RecordTally {
 public:
  // Zones known at start whose records have not been counted yet.
  void seed(std::span<const std::string> zones);
  void counted(const std::string& zone, std::size_t records);
  void forget(const std::string& zone);

  std::int64_t zones() const { return zones_.value(); }
  std::int64_t records() const { return records_.value(); }
  std::int64_t uncounted() const { return uncounted_.value(); }

 private:
  void put(const std::string& zone, std::int64_t records);  // -1: not counted
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> counts_;
  Gauge zones_, records_, uncounted_;
};

enum class RateLimit { Login, Api, Count };
enum class AllowList { AdminLogin, ApiKey, Metrics, Count };
enum class BindCheck { Zone, Config, Count };

struct ServiceMetrics {
  ServiceMetrics() = default;
  ServiceMetrics(std::string version, std::string build)
      : version(std::move(version)), build(std::move(build)) {}
  ServiceMetrics(const ServiceMetrics&) = delete;
  ServiceMetrics& operator=(const ServiceMetrics&) = delete;

  std::string version, build;

  RequestMetrics requests;
  Gauge openConnections;
  Counter connectionRefusals;
  Gauge handlerThreads;
  Gauge handlersBusy;
  Counter handlerRefusals;

  ZonePhases zonePhases;
  Counter bindReloadFailures;
  std::array<Counter, static_cast<std::size_t>(BindCheck::Count)> bindCheckFailures;
  RecordTally tally;

  Counter webhookDeliveries;
  Counter webhookFailures;
  std::array<Counter, static_cast<std::size_t>(RateLimit::Count)> rateLimitRefusals;
  std::array<Counter, static_cast<std::size_t>(AllowList::Count)> allowListRefusals;

  // Read at scrape time from the audit writer, which counts its own losses.
  // Set once before the service serves.
  std::function<std::uint64_t()> auditWriteFailures{};

  Counter& refusedBy(RateLimit limit) { return rateLimitRefusals[static_cast<std::size_t>(limit)]; }
  Counter& refusedBy(AllowList list) { return allowListRefusals[static_cast<std::size_t>(list)]; }
  Counter& failed(BindCheck check) { return bindCheckFailures[static_cast<std::size_t>(check)]; }
};

// The text exposition format 0.0.4.
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";
std::string renderText(const ServiceMetrics& metrics);

}  // namespace quorvane::metrics
