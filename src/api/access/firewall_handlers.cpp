#include "api/access/firewall_handlers.hpp"

#include "api/common/json_response.hpp"

namespace quorvane::api {

http::Response FirewallStatus(const firewall::Manager& firewall, const http::Request&) {
  boost::json::object status{{"status", firewall.Status()}};
  auto problem = firewall.NotInForce();
  status["in_force"] = !problem;
  if (problem) status["warning"] = "firewall rules not in force: " + *problem;
  return answer(200, status);
}

}  // namespace quorvane::api
