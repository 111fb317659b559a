#pragma once
// Zone endpoints: list, create, read, update, delete and export. A zone
// exists exactly when its zone file does; every change reloads BIND and
// reports a failed reload as a warning.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /api/v1/zones: filtered by "q", paged by "page" and "limit".
http::Response ListZones(H& h, http::Request& request);
// POST /api/v1/zones: 201 with the new zone, glue and reload warnings.
http::Response CreateZone(H& h, http::Request& request);
// GET /api/v1/zones/:id: SOA values and every record.
http::Response GetZone(H& h, http::Request& request);
// PUT /api/v1/zones/:id: new SOA properties, the serial advances.
http::Response UpdateZone(H& h, http::Request& request);
// DELETE /api/v1/zones/:id: undeclared first, then its directory removed.
http::Response DeleteZone(H& h, http::Request& request);
// GET /api/v1/zones/:id/export: the zone file's bytes as an attachment.
http::Response ExportZone(H& h, http::Request& request);

}  // namespace quorvane::api
