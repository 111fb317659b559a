#pragma once
// How far each secondary has come: the SOA serial of every member zone at
// this server and at the secondary, asked over UDP with bounded concurrency
// and time-outs. The board keeps the last answer so readers never wait.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/time_format.hpp"
#include "sys/soa_query.hpp"

namespace quorvane::replication {

inline constexpr std::string_view kInSync = "in_sync";
inline constexpr std::string_view kBehind = "behind";
inline constexpr std::string_view kUnreachable = "unreachable";
inline constexpr std::string_view kUnknown = "unknown";

struct ZoneSerials {
  std::string zone;
  std::optional<std::uint32_t> primary;
  std::optional<std::uint32_t> secondary;
  std::string_view state = kUnknown;
};

struct SecondaryStatus {
  std::string_view state = kUnknown;
  std::vector<ZoneSerials> zones;  // in the order of the probe's zone list
  std::size_t inSync = 0, behind = 0, unknown = 0;
  std::optional<Timestamp> checkedAt;
  std::string detail;  // why unreachable
};

struct ProbeTarget {
  std::string id;
  sys::DnsServer server;
};

struct ProbeLimits {
  std::size_t workers = 32;
  std::chrono::milliseconds zoneTimeout{1000};
  std::chrono::milliseconds reachTimeout{2000};
};

// A zone's state from its two serials: unknown without the primary's,
// in_sync when equal, behind otherwise (missing there, or older).
std::string_view zoneState(std::optional<std::uint32_t> primary,
                           std::optional<std::uint32_t> secondary);

// A secondary's state from its zones: in_sync when every zone is, behind
// when any is, unknown otherwise.
std::string_view overallState(const SecondaryStatus& status);

// One full round. A secondary that does not answer for the catalog zone at
// all (no answer in time, or nothing listening) is unreachable and its
// zones are not asked.
std::map<std::string, SecondaryStatus> probeAll(const std::vector<std::string>& zones,
                                                const std::string& catalog,
                                                const sys::DnsServer& primary,
                                                const std::vector<ProbeTarget>& secondaries,
                                                const ProbeLimits& limits = {});

// The last round's answers, by secondary id.
class StatusBoard {
 public:
  struct Change {
    std::string id;
    std::string_view from, to;
  };
  // Replaces the answers; returns the secondaries whose state changed.
  std::vector<Change> publish(std::map<std::string, SecondaryStatus> next);
  // Shared, never copied: a status may hold thousands of zones.
  std::shared_ptr<const SecondaryStatus> get(const std::string& id) const;
  void forget(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const SecondaryStatus>> entries_;
};

}  // namespace quorvane::replication
