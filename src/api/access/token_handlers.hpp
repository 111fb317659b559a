#pragma once
// API token endpoints: list, create (the key is shown once), revoke.

#include "access/token_store.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// GET /api/v1/admin/tokens: the tokens without their digests.
http::Response ListTokens(const tokens::Store& tokens, const http::Request& request);
// POST /api/v1/admin/tokens: 201 with the new key.
http::Response CreateToken(tokens::Store& tokens, audit::Logger* log, const http::Request& request);
// DELETE /api/v1/admin/tokens/:id
http::Response RevokeToken(tokens::Store& tokens, audit::Logger* log, const http::Request& request);

}  // namespace quorvane::api
