#pragma once
// Security settings endpoints and the caller's own address.

#include <functional>
#include <string>
#include <vector>

#include "access/security_settings.hpp"
#include "core/error.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// Rebuilds the firewall chain (the firewall Manager's EnsureAndApply).
using FirewallApply = std::function<Result<void>(bool enabled, const std::vector<std::string>&)>;

// GET /api/v1/security/settings
http::Response GetSecuritySettings(const security::Store& settings, const http::Request& request);
// PUT /api/v1/security/settings: replaces every member; members left out
// count as false, 0 or empty.
http::Response UpdateSecuritySettings(security::Store& settings, const FirewallApply& firewall,
                                      audit::Logger* log, const http::Request& request);
// GET /api/v1/security/my-ip: {"ip": the client address}.
http::Response MyIP(const http::Request& request);

}  // namespace quorvane::api
