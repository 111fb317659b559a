#include "api/server/health.hpp"

#include <boost/json/value_from.hpp>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "bind/service_status_json.hpp"
#include "core/version.hpp"

namespace quorvane::api {

http::Response Health(H& h, http::Request&) {
  bind::HealthResponse health{"ok", std::string(kVersion), h.Bind.Status()};
  return answerValue(200, boost::json::value_from(health));
}

}  // namespace quorvane::api
