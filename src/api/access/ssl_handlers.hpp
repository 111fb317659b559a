#pragma once
// The HTTPS settings endpoints: status, a new self-signed certificate, and
// switching the TLS listener (effective at the next start).

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /api/v1/settings/ssl/status: never fails; "cert" is null when the
// configured files are missing or unreadable.
http::Response SettingsSSLStatus(H& h, http::Request& request);

// POST /api/v1/settings/ssl/generate {"common_name", "years"}.
http::Response SettingsSSLGenerate(H& h, http::Request& request);

// PUT /api/v1/settings/ssl/config {"enabled", "listen_addr"}.
http::Response SettingsSSLConfig(H& h, http::Request& request);

}  // namespace quorvane::api
