/*
 * Lets handlers write audit entries and reload BIND through their shared context.
 */
#include "api/common/handler_context.hpp"
#include "api/common/audit_step.hpp"

namespace quorvane::api {

void H::audit(const http::Request& request, std::string_view action, audit::Entry entry) {
  auditRequest(Audit, request, action, std::move(entry));
}

std::string H::reloadBind(std::string_view caller) {
  auto reloaded = Bind.Reload();
  if (reloaded) return {};
  // The failure is logged and returned as text, leaving the caller to decide how to answer.
  Log.Error("{}: bind reload failed: {}", caller, reloaded.error().message);
  return "BIND reload failed: " + reloaded.error().message;
}

}  // namespace quorvane::api
