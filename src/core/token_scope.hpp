#pragma once
// What an API token may touch. A plain value: authentication puts it on the
// request, the scope guard and the zone service's change step read it.

#include <string>
#include <vector>

namespace quorvane {

// Each level includes the ones before it.
enum class ScopeAccess { Read, Records, Zones, Admin };

struct TokenScope {
  // Canonical zone names, "*.suffix" (zones below suffix) or "*" (every zone).
  std::vector<std::string> zones;
  // Upper-case record types; empty: every type.
  std::vector<std::string> recordTypes;
  // Owner patterns relative to the zone ("@", "_acme-challenge",
  // "_acme-challenge.*"); empty: every owner.
  std::vector<std::string> recordNames;
  ScopeAccess access = ScopeAccess::Read;

  friend bool operator==(const TokenScope&, const TokenScope&) = default;
};

}  // namespace quorvane
