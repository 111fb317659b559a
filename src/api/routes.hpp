#pragma once

#include <memory>
#include <vector>

#include "http/router.hpp"
#include "http/web_client.hpp"

namespace quorvane::api {

struct H;
struct Authenticator;

// The guard chains of the table: the login route's and the "/api/v1" group's.
struct RouteGuards {
  std::shared_ptr<const Authenticator> auth;  // for handlers that check their own request
  std::vector<http::Guard> login;
  http::GuardChain api;
  // Open set-up routes: credentials are asked for once set-up is complete.
  http::GuardChain setup;
  // The metrics scrape: an allowed scraper address, or credentials.
  http::GuardChain metrics{};
};

// The route table: method, path, guard chain, handler — read top to bottom.
void registerRoutes(http::Router& router, H& h, const http::FileTree& web,
                    const RouteGuards& guards);

}  // namespace quorvane::api
