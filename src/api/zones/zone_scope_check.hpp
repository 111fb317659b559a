#pragma once
// The change step's scope check: whatever route asked, a scoped token's
// change passes only when its scope covers every record the change adds or
// removes, so no handler can forget the check.

#include <optional>
#include <string_view>

#include "api/common/actor.hpp"
#include "api/zones/zone_service.hpp"
#include "zones/model.hpp"

namespace quorvane::api {

// A change of zone records from `before` to the edit's records (and, when
// the edit sets any, of the zone's own settings); nothing for an unscoped actor.
std::optional<Refusal> scopeRefusal(const Actor& actor, std::string_view zone,
                                    const zones::Records& before, const ZoneEdit& edit);

// Creating, deleting, importing or re-signing a zone: zones access over
// every record of it.
std::optional<Refusal> zoneWideRefusal(const Actor& actor, std::string_view zone);

}  // namespace quorvane::api
