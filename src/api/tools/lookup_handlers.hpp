#pragma once
// The DNS lookup tool: runs dig against a server and returns its text.

#include <chrono>

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

// POST /api/v1/admin/lookup. The limit is ten seconds in service; tests
// need not wait that long for a silent server.
http::Response Lookup(const http::Request& request,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quorvane::api
