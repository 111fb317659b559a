#pragma once
// Zone import endpoints: scan a host directory, import chosen files from it,
// import one zone's pasted text.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

class ZoneService;

// POST /api/v1/admin/import-scan {"directory"}: what each zone file would become.
http::Response ImportScan(ZoneService& service, const http::Request& request);
// POST /api/v1/admin/import-apply {"directory", "zones"}: one result text per name.
http::Response ImportApply(ZoneService& service, const http::Request& request);
// POST /api/v1/admin/import-text {"name", "content"}
http::Response ImportText(ZoneService& service, const http::Request& request);

}  // namespace quorvane::api
