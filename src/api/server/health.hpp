#pragma once

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;
class BindStatusCache;

// GET /health: open; always 200, BIND's state (as recently asked, not per
// request) inside "bind" and the audit trail's lost entries inside "audit".
http::Response Health(H& h, BindStatusCache& bindStatus, http::Request& request);

}  // namespace quorvane::api
