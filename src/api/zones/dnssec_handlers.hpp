#pragma once
// Per-zone DNSSEC signing: status, enable, disable.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;
class ZoneService;

// GET /api/v1/dnssec/:zone, without a lock.
http::Response DNSSECStatus(H& h, http::Request& request);
// POST /api/v1/dnssec/:zone
http::Response DNSSECEnable(ZoneService& service, http::Request& request);
// DELETE /api/v1/dnssec/:zone
http::Response DNSSECDisable(ZoneService& service, http::Request& request);

}  // namespace quorvane::api
