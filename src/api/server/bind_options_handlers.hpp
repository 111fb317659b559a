#pragma once
// BIND server options: read them, or replace them with write, check,
// revert-or-save, audit and reload under the options store's lock.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

// GET /api/v1/admin/bind-options
http::Response GetBindOptions(H& h, http::Request& request);
// PUT /api/v1/admin/bind-options: the body replaces the whole set.
http::Response UpdateBindOptions(H& h, http::Request& request);

}  // namespace quorvane::api
