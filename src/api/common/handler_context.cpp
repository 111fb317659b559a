#include "api/common/handler_context.hpp"
#include "api/common/audit_step.hpp"

namespace quorvane::api {

void H::audit(const http::Request& request, std::string_view action, audit::Entry entry) {
  auditRequest(Audit, request, action, std::move(entry));
}

void H::dispatch(webhooks::Event event) {
  if (Webhooks) Webhooks->Dispatch(std::move(event));
}

}  // namespace quorvane::api
