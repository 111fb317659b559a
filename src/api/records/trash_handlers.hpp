#pragma once
// A zone's trash of deleted records: list it, and put one entry back into
// the zone file.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class ZoneService;

// GET /api/v1/zones/:id/deleted-records
http::Response ListDeletedRecords(ZoneService& service, const http::Request& request);
// POST /api/v1/zones/:id/deleted-records/:rid/restore
http::Response RestoreDeletedRecord(ZoneService& service, const http::Request& request);

}  // namespace quorvane::api
