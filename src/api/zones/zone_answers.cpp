#include "api/zones/zone_answers.hpp"

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {

Actor actorOf(const http::Request& request) {
  return Actor{AuditUser(request), AuditIP(request)};
}

http::Response refusalAnswer(const Refusal& refusal) {
  return errorAnswer(refusal.error, refusal.cause, refusal.code);
}

}  // namespace quorvane::api
