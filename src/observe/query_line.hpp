#pragma once
// One line of BIND's query log: when, who, what name, which type.
//
//   14-Dec-2026 08:48:37.123 client @0x7f… 192.0.2.7#53102 (example.com): query: example.com IN A
//   +E(0)
//
// Read by a hand-written scanner (the histogram reads millions of lines)
// that accepts exactly what this pattern accepts from the line's start:
//   ^(\d{2}-[A-Za-z]{3}-\d{4} \d{2}:\d{2}:\d{2}\.\d+).*?client\s+(?:@\S+\s+)?
//   (\S+?)#\d+\s+\([^)]+\):\s*query:\s+(\S+)\s+IN\s+(\S+)
// and then only timestamps with exactly three fractional digits, read in
// the host's local time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time_format.hpp"

namespace quorvane::analytics {

struct QueryEvent {
  Timestamp time;
  std::string client;  // address without port
  std::string name;    // without the trailing dot
  std::string type;
};

// The fields of a matching line, pointing into it.
struct QueryLineView {
  SysNanos time;
  std::string_view client;
  std::string_view name;
  std::string_view type;
};

// Local date and time to an instant. Log lines come in order, so the last
// minute converted is remembered: one time zone look-up per minute of log.
class LocalMinuteClock {
 public:
  int64_t epochSeconds(int year, int month, int day, int hour, int minute);

 private:
  int64_t lastKey_ = -1;
  int64_t lastEpoch_ = 0;
};

std::optional<QueryLineView> scanQueryLine(std::string_view line, LocalMinuteClock& clock);

// The owning form, with the time in the host's local offset.
std::optional<QueryEvent> ParseQueryLine(std::string_view line);

}  // namespace quorvane::analytics
