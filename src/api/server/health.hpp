#pragma once

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /health: open; always 200, BIND's state inside "bind" and the audit
// trail's lost entries inside "audit".
http::Response Health(H& h, http::Request& request);

}  // namespace quorvane::api
