#pragma once
// The admin account endpoints: status, one-time set-up, login and password
// change.

#include "access/admin_account.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// GET /auth/status: {"admin_configured": bool}.
http::Response AuthStatus(const access::AdminAccount& account, const http::Request& request);

// POST /setup/admin: creates the account once; 409 afterwards.
http::Response SetupAdmin(access::AdminAccount& account, const http::Request& request);

// POST /auth/login: {"token": a login token}; every attempt against an
// existing account is audited.
http::Response Login(const access::AdminAccount& account, audit::Logger* log,
                     const http::Request& request, SysNanos now);

// POST /api/v1/config/password: needs the current password.
http::Response ChangePassword(access::AdminAccount& account, audit::Logger* log,
                              const http::Request& request);

}  // namespace quorvane::api
