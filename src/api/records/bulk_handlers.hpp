#pragma once
// Many records of one zone in one read, one write, one audit entry and one
// reload. Bulk create stores the valid items and reports the others; bulk
// delete removes whatever of the given IDs it finds. No webhook events.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class ZoneService;

// POST /api/v1/records/bulk
http::Response BulkCreateRecords(ZoneService& service, const http::Request& request);
// POST /api/v1/records/bulk-delete
http::Response BulkDeleteRecords(ZoneService& service, const http::Request& request);

}  // namespace quorvane::api
