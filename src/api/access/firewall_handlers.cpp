/*
 * Reports the firewall's state without changing it: the status text, the rules in force for both
 * address families, the guarded ports, and a warning when the manager names a problem.
 */
#include "api/access/firewall_handlers.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/common/json_response.hpp"

namespace quorvane::api {
namespace {

boost::json::value tableJson(const std::optional<firewall::TableRules>& rules) {
  // Becomes JSON null, which a client can tell from a table that exists but has "restricted"
  // false.
  if (!rules) return nullptr;
  boost::json::array sources(rules->sources.begin(), rules->sources.end());
  return boost::json::object{{"restricted", rules->restricted}, {"sources", std::move(sources)}};
}

// The rules in force as data, so a client can say in words what they do.
boost::json::object rulesJson(const firewall::Manager& firewall) {
  // One call supplies both tables, so they come from the same result.
  auto inForce = firewall.InForce();
  boost::json::array ports(firewall.ports().begin(), firewall.ports().end());
  return {{"ipv4", tableJson(inForce.ipv4)},
          {"ipv6", tableJson(inForce.ipv6)},
          {"ports", std::move(ports)}};
}

}  // namespace

http::Response FirewallStatus(const firewall::Manager& firewall, const http::Request&) {
  boost::json::object status{{"status", firewall.Status()}, {"rules", rulesJson(firewall)}};
  auto problem = firewall.NotInForce();
  // True exactly when no problem was reported, so "warning" appears only beside a false value.
  status["in_force"] = !problem;
  if (problem) status["warning"] = "firewall rules not in force: " + *problem;
  return answer(200, status);
}

}  // namespace quorvane::api
