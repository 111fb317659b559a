#include "api/server/health.hpp"

#include <boost/json/value_from.hpp>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/server/bind_status_cache.hpp"
#include "bind/service_status_json.hpp"
#include "core/version.hpp"

namespace quorvane::api {
namespace {

// Entries the audit trail lost, so a failing trail is seen where the
// service is watched.
boost::json::object auditJson(const audit::WriteHealth& health) {
  boost::json::object o;
  if (!health.lastError.empty()) {
    o["last_error"] = health.lastError;
    o["last_failure"] = formatRFC3339(health.lastFailure);
  }
  o["write_failures"] = health.failures;
  return o;
}

}  // namespace

http::Response Health(H& h, BindStatusCache& bindStatus, http::Request&) {
  bind::HealthResponse health{"ok", std::string(kVersion), bindStatus.get()};
  boost::json::value body = boost::json::value_from(health);
  if (h.Audit != nullptr) body.as_object()["audit"] = auditJson(h.Audit->health());
  return answerValue(200, body);
}

}  // namespace quorvane::api
