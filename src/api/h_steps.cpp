/*
 * Passes a handler's audit entries and webhook events on; with no webhook store, events are
 * silently dropped.
 */
#include "api/audit_step.hpp"
#include "api/handler_context.hpp"

namespace quorvane::api {

void H::audit(const http::Request& request, std::string_view action, audit::Entry entry) {
  auditRequest(Audit, request, action, std::move(entry));
}

void H::dispatch(webhooks::Event event) {
  if (Webhooks) Webhooks->Dispatch(std::move(event));
}

}  // namespace quorvane::api
