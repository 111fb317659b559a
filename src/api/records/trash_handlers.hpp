#pragma once
// A zone's trash of deleted records: list it, and put one entry back into
// the zone file.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /api/v1/zones/:id/deleted-records
http::Response ListDeletedRecords(H& h, const http::Request& request);
// POST /api/v1/zones/:id/deleted-records/:rid/restore
http::Response RestoreDeletedRecord(H& h, const http::Request& request);

}  // namespace quorvane::api
