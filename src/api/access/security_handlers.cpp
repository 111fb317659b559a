#include "api/access/security_handlers.hpp"

#include "access/firewall_rules.hpp"
#include "access/security_settings_json.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {
namespace {

// Puts the rules of the settings in force back, a half-applied change
// included, and says so when even that fails.
http::Response undone(const FirewallApply& firewall, const security::Settings& inForce,
                      std::string_view message, const Error& error,
                      std::optional<std::string_view> code = std::nullopt) {
  boost::json::object body = errResp(message, error, code);
  if (auto restored =
          firewall(inForce.firewallEnabled, security::entries(inForce.firewallAllowedIPs));
      !restored)
    body["warning"] =
        "the previous firewall rules could not be restored: " + restored.error().message;
  return answer(statusOf(error.kind), body);
}

}  // namespace

http::Response GetSecuritySettings(const security::Store& settings, const http::Request&) {
  return answerValue(200, security::toJson(settings.Get()));
}

http::Response UpdateSecuritySettings(security::Store& settings, const FirewallApply& firewall,
                                      audit::Logger* log, const http::Request& request) {
  auto update = security::decodeSettings(request.body, security::Settings::empty());
  if (!update) return answer(400, {{"error", update.error().message}});
  if (auto valid = security::validateLists(*update); !valid)
    return answer(400, {{"error", valid.error().message}});
  // On without an address the chain could only admit everyone (a switch that
  // does nothing) or no one but this host (locking the admin out): refused.
  if (update->firewallEnabled &&
      !firewall::holdsAnAddress(security::entries(update->firewallAllowedIPs)))
    return answer(400, {{"error",
                         "add at least one address to the firewall allow list before switching "
                         "the firewall on"},
                        {"code", "FIREWALL_LIST_EMPTY"}});
  // The rules go first so that stored settings never claim a restriction
  // that is not in force.
  security::Settings previous = settings.Get();
  auto applied = firewall(update->firewallEnabled, security::entries(update->firewallAllowedIPs));
  if (!applied && update->firewallEnabled) {
    return undone(firewall, previous, "firewall rules could not be applied; settings unchanged",
                  applied.error(), "FIREWALL_NOT_APPLIED");
  }
  if (auto stored = settings.Set(*update); !stored) {
    return undone(firewall, previous, "failed to save settings", stored.error());
  }
  auditRequest(log, request, "SECURITY_UPDATE");
  if (!applied) {
    return answer(200, {{"warning",
                         "settings saved but firewall update failed: " + applied.error().message}});
  }
  return answerMessage(200, "settings saved");
}

http::Response MyIP(const http::Request& request) {
  return answer(200, {{"ip", request.clientAddress}});
}

}  // namespace quorvane::api
