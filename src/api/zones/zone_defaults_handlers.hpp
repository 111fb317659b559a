#pragma once
// Zone defaults endpoints: read, replace (normalised and checked first), and
// the detection of this server's outbound IPv4 address.

#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "zones/zone_defaults.hpp"

namespace quorvane::api {

struct H;

// GET /api/v1/settings/zone-defaults
http::Response GetZoneDefaults(H& h, http::Request& request);
// PUT /api/v1/settings/zone-defaults: the whole document, or nothing.
http::Response UpdateZoneDefaults(H& h, http::Request& request);
// GET /api/v1/settings/zone-defaults/detect-ip: shown only, never saved.
http::Response DetectServerIP(H& h, http::Request& request);

// Name servers lower-cased, trimmed, one trailing dot dropped, checked as NS
// values, blanks and repeats skipped; the mailbox trimmed and loosely
// checked; the server IP trimmed and required to have an IPv4 form.
Result<zones::ZoneDefaults> normalizeZoneDefaults(const std::vector<std::string>& nameservers,
                                                  std::string_view adminEmail,
                                                  std::string_view serverIP);

}  // namespace quorvane::api
