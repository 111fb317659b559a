#pragma once

#include "http/router.hpp"
#include "http/web_client.hpp"

namespace quorvane::api {

struct H;

// The route table: method, path, guard chain, handler — read top to bottom.
void registerRoutes(http::Router& router, H& h, const http::FileTree& web);

}  // namespace quorvane::api
