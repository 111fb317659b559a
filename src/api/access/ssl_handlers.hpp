#pragma once
// The HTTPS settings endpoints: status, a new self-signed certificate, and
// switching the TLS listener (effective at the next start).

#include "core/host_paths.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "store/config_store.hpp"

namespace quorvane::api {

// GET /api/v1/settings/ssl/status: never fails; "cert" is null when the
// configured files are missing or unreadable.
http::Response SettingsSSLStatus(config::Store& config, http::Request& request);

// POST /api/v1/settings/ssl/generate {"common_name", "years"}.
http::Response SettingsSSLGenerate(config::Store& config, const HostPaths& paths,
                                   http::Request& request);

// PUT /api/v1/settings/ssl/config {"enabled", "listen_addr"}.
http::Response SettingsSSLConfig(config::Store& config, http::Request& request);

}  // namespace quorvane::api
