#pragma once
// GET /api/v1/security/firewall/status: the IPv4 chain as iptables lists it.

#include "access/firewall.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

// Always 200 {"status": text, "in_force": bool, "warning" when not in force,
// "rules": {"ports": [...], "ipv4"/"ipv6": {"restricted", "sources"} or null
// before the first commit}}; changes nothing.
http::Response FirewallStatus(const firewall::Manager& firewall, const http::Request& request);

}  // namespace quorvane::api
