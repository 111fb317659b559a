#pragma once
// A zone's history: its versions newest first, one version's text, two
// versions compared record by record, a version put back; and the bounds
// of what every zone keeps.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::config {
class Store;
}

namespace quorvane::api {

class ZoneService;

// GET /api/v1/zones/:id/history
http::Response ListZoneHistory(ZoneService& service, const http::Request& request);
// GET /api/v1/zones/:id/history/:version: the version with its "content".
http::Response GetZoneVersion(ZoneService& service, const http::Request& request);
// GET /api/v1/zones/:id/history/:version/diff?against=N (the version
// before by default; 0 is the empty zone).
http::Response DiffZoneVersions(ZoneService& service, const http::Request& request);
// POST /api/v1/zones/:id/history/:version/revert
http::Response RevertZoneVersion(ZoneService& service, const http::Request& request);
// GET and PUT /api/v1/settings/history
http::Response GetHistorySettings(config::Store& config, const http::Request& request);
http::Response UpdateHistorySettings(config::Store& config, const http::Request& request);

}  // namespace quorvane::api
