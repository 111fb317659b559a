#pragma once
// GET /api/v1/admin/audit-log: the newest entries first.

#include <string_view>

#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// How many entries "n" (or, without it, "limit") asks for: a decimal integer
// from 1 to 1000, else 100.
int auditLogCount(const http::Request& request);

// 200 with the entries ([] without a log); 500 when the log cannot be read.
http::Response GetAuditLog(audit::Logger* log, const http::Request& request);

}  // namespace quorvane::api
