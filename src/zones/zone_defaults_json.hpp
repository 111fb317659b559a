#pragma once
// JSON mapping of ZoneDefaults: {"nameservers": [...], "admin_email": ...,
// "server_ip": ...}, members in that order, "nameservers" never null.

#include <boost/json/value.hpp>

#include "core/error.hpp"
#include "zones/zone_defaults.hpp"

namespace quorvane::zones {

boost::json::value toJson(const ZoneDefaults& defaults);

// Absent or null members stay empty; a member of the wrong type is an error
// naming it.
Result<ZoneDefaults> zoneDefaultsFromJson(const boost::json::value& value);

}  // namespace quorvane::zones
