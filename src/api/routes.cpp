#include "api/routes.hpp"

#include "api/handler_context.hpp"
#include "api/health.hpp"

namespace quorvane::api {

void registerRoutes(http::Router& router, H& h, const http::FileTree& web) {
  auto bound = [&h](auto handler) {
    return [&h, handler](http::Request& request) { return handler(h, request); };
  };

  // Open routes.
  router.get("/health", bound(Health));

  // The web client: "/" and every path no route matches.
  router.get("/", [&web](http::Request&) { return http::serveIndex(web); });
  router.setFallback([&web](http::Request& request) { return http::serveWebClient(web, request); });
}

}  // namespace quorvane::api
