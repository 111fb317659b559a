#include "api/access/security_handlers.hpp"

#include "access/security_settings_json.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {

http::Response GetSecuritySettings(const security::Store& settings, const http::Request&) {
  return answerValue(200, security::toJson(settings.Get()));
}

http::Response UpdateSecuritySettings(security::Store& settings, const FirewallApply& firewall,
                                      audit::Logger* log, const http::Request& request) {
  auto update = security::decodeSettings(request.body, security::Settings::empty());
  if (!update) return answer(400, {{"error", update.error().message}});
  security::Settings previous = settings.Get();
  if (auto stored = settings.Set(*update); !stored) {
    return answer(400, {{"error", stored.error().message}});
  }
  auto applied = firewall(update->firewallEnabled, security::entries(update->firewallAllowedIPs));
  if (!applied && update->firewallEnabled) {
    // Stored settings must never claim a restriction that is not in force.
    (void)settings.Set(previous);
    (void)firewall(previous.firewallEnabled, security::entries(previous.firewallAllowedIPs));
    return answer(500, errResp("firewall rules could not be applied; settings unchanged",
                               applied.error(), "FIREWALL_NOT_APPLIED"));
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
