/*
 * Reads user, address and scope from the request context for audit entries and for the actor of a
 * change.
 */
#include "api/common/audit_step.hpp"

namespace quorvane::api {

std::string AuditUser(const http::Request& request) {
  const auto& user = request.context.auditUser;
  // An empty user name counts as none, unlike an empty recorded address, which AuditIP keeps.
  return user && !user->empty() ? *user : "anonymous";
}

std::string AuditIP(const http::Request& request) {
  return request.context.auditIP.value_or(request.clientAddress);
}

Actor actorOf(const http::Request& request) {
  return Actor{AuditUser(request), AuditIP(request), request.context.scope};
}

void auditRequest(audit::Logger* log, const http::Request& request, std::string_view action,
                  audit::Entry entry) {
  if (log == nullptr) return;
  // Overwrites whatever the caller put in these three fields.
  entry.action = action;
  entry.user = AuditUser(request);
  entry.ip = AuditIP(request);
  log->Log(std::move(entry));
}

}  // namespace quorvane::api
