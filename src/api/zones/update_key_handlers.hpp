#pragma once
// RFC 2136 update keys of a zone: list (no secrets), create (the secret
// once), delete.

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

struct H;

http::Response ListUpdateKeys(H& h, http::Request& request);
http::Response CreateUpdateKey(H& h, http::Request& request);
http::Response DeleteUpdateKey(H& h, http::Request& request);

}  // namespace quorvane::api
