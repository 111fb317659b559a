#pragma once
// What a scoped API token may reach: one table from route to the access it
// needs and the zone its path names, and the guard that applies it. Record
// by record checks happen in the zone service's change step, reads are
// filtered by their handlers through the same matchers.

#include <optional>
#include <string>
#include <string_view>

#include "core/token_scope.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/router.hpp"

namespace quorvane::api {

inline constexpr std::string_view kTokenScopeCode = "TOKEN_SCOPE";

struct ScopeRule {
  ScopeAccess access = ScopeAccess::Admin;
  std::string_view zoneParam{};  // the path parameter naming the zone, if any
  bool wholeZone = false;        // reads or changes every record of the zone
};

// The rule for a route under "/api/v1" ("GET", "/zones/:id"); routes the
// table does not name need admin access.
ScopeRule scopeRuleFor(std::string_view method, std::string_view routePath);

// Header guard after authentication: requests of a scoped token beyond its
// access or zones answer 403 with code TOKEN_SCOPE.
http::Guard ScopeGuard();

// The request's scope; null: everything is visible.
inline const TokenScope* scopeOf(const http::Request& request) {
  return request.context.scope.get();
}

// 403 {"error", "detail", "code": "TOKEN_SCOPE"}.
http::Response scopeRefused(std::string detail);

}  // namespace quorvane::api
