#pragma once
// The single-record endpoints: list (with filters), create, update and
// delete. Every change holds the zone's lock from before the existence
// check until its answer is built; deleted records go to the zone's trash.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class ZoneService;

// GET /api/v1/records?zone=&type=&name=&q=
http::Response ListRecords(ZoneService& service, const http::Request& request);
// POST /api/v1/records
http::Response CreateRecord(ZoneService& service, const http::Request& request);
// PUT /api/v1/records/:id?zone=
http::Response UpdateRecord(ZoneService& service, const http::Request& request);
// DELETE /api/v1/records/:id?zone=
http::Response DeleteRecord(ZoneService& service, const http::Request& request);

}  // namespace quorvane::api
