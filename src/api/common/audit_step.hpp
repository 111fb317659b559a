#pragma once
// Who made a request and from where, as the audit trail records it, and the
// handler step that writes one entry for a request.

#include <string>
#include <string_view>

#include "api/common/actor.hpp"
#include "http/request.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// The authenticated identity, or "anonymous" on a request that carries none.
std::string AuditUser(const http::Request& request);

// The address authentication recorded (also when empty), else the client address.
std::string AuditIP(const http::Request& request);

// Both, as the zone service and webhooks take them.
Actor actorOf(const http::Request& request);

// Fills action, user and address from the request and appends the entry;
// does nothing without a log. Callers fill zone, record and detail.
void auditRequest(audit::Logger* log, const http::Request& request, std::string_view action,
                  audit::Entry entry = {});

}  // namespace quorvane::api
