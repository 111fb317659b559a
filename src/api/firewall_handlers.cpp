/*
 * Answers 200 with the firewall manager's status under one "status" member, whatever the request.
 */
#include "api/firewall_handlers.hpp"

#include "api/json_response.hpp"

namespace quorvane::api {

http::Response FirewallStatus(const firewall::Manager& firewall, const http::Request&) {
  return answer(200, {{"status", firewall.Status()}});
}

}  // namespace quorvane::api
