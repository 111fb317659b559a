#pragma once
// The zone storage and server settings: the set-up check of a directory,
// the settings endpoint, candidate locations, migration and backup.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /setup/validate-mount?path=: never an error status.
http::Response ValidateMountPoint(H& h, const http::Request& request);
// GET and PUT /api/v1/config
http::Response GetConfig(H& h, const http::Request& request);
http::Response UpdateConfig(H& h, const http::Request& request);
// GET /api/v1/admin/mounts
http::Response ListMounts(H& h, const http::Request& request);
// POST /api/v1/admin/migrate-mount
http::Response MigrateMountPoint(H& h, const http::Request& request);
// GET /api/v1/admin/backup: tar's gzip output streamed as it is made.
http::Response Backup(H& h, const http::Request& request);

// BIND_CONF_PATH, or the host profile's configuration directory.
std::string bindConfDir(H& h);

}  // namespace quorvane::api
