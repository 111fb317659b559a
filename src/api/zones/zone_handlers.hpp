#pragma once
// Zone endpoints: list, create, read, update, delete and export. A zone
// exists exactly when its zone file does; every change reloads BIND and
// reports a failed reload as a warning.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class ZoneService;

// GET /api/v1/zones: filtered by "q", paged by "page" and "limit".
http::Response ListZones(ZoneService& service, http::Request& request);
// POST /api/v1/zones: 201 with the new zone, glue and reload warnings.
http::Response CreateZone(ZoneService& service, http::Request& request);
// GET /api/v1/zones/:id: SOA values and every record.
http::Response GetZone(ZoneService& service, http::Request& request);
// PUT /api/v1/zones/:id: new SOA properties, the serial advances.
http::Response UpdateZone(ZoneService& service, http::Request& request);
// DELETE /api/v1/zones/:id: undeclared first, then its directory removed.
http::Response DeleteZone(ZoneService& service, http::Request& request);
// GET /api/v1/zones/:id/export: the zone file's bytes as an attachment.
http::Response ExportZone(ZoneService& service, http::Request& request);

}  // namespace quorvane::api
