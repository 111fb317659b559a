#pragma once
// The address record of a name server inside its own zone, from an address
// the administrator gives: without it the zone delegates to a name nobody
// can find, and named-checkzone refuses the zone.

#include <string_view>

#include "core/error.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// Appends an A (IPv4) or AAAA (IPv6) record for `nameserver` with `address`
// unless one of either type already has its name. Refused when the address
// is no IP address or the name server lies outside the zone.
Result<Records> addNameserverAddress(Records records, std::string_view zone,
                                     std::string_view nameserver, std::string_view address);

}  // namespace quorvane::zones
