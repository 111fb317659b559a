/*
 * Decides whether a scoped token may make a request. ScopeGuard lets requests without a scope pass
 * and hands the rest to judge, which finds the route's rule in kRules, compares the access, then
 * compares the zone the request names. A route with no matching entry keeps the default rule,
 * which asks for admin access.
 */
#include "api/guards/scope_guard.hpp"

#include <array>

#include "access/token_scope.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {
namespace {

constexpr std::string_view kPrefix = "/api/v1";

// One row of the table. Paths are written without the /api/v1 prefix, and a rule that names no
// zone parameter makes judge look at the query's zone instead.
struct RouteRule {
  std::string_view method;
  std::string_view path;
  ScopeRule rule;
};

using enum ScopeAccess;

// Zone reads and changes; everything else under /api/v1 is administration.
constexpr std::array kRules = {
    RouteRule{"GET", "/openapi.json", {Read}},
    RouteRule{"GET", "/zones", {Read}},
    RouteRule{"POST", "/zones", {Zones}},
    RouteRule{"GET", "/zones/:id", {Read, "id"}},
    RouteRule{"PUT", "/zones/:id", {Zones, "id", true}},
    RouteRule{"DELETE", "/zones/:id", {Zones, "id", true}},
    RouteRule{"GET", "/zones/:id/export", {Read, "id", true}},
    RouteRule{"GET", "/zones/:id/deleted-records", {Read, "id", true}},
    RouteRule{"POST", "/zones/:id/deleted-records/:rid/restore", {Records, "id"}},
    RouteRule{"GET", "/zones/:id/update-keys", {Read, "id", true}},
    RouteRule{"POST", "/zones/:id/update-keys", {Zones, "id", true}},
    RouteRule{"DELETE", "/zones/:id/update-keys/:key", {Zones, "id", true}},
    RouteRule{"GET", "/records", {Read}},
    RouteRule{"POST", "/records", {Records}},
    RouteRule{"POST", "/records/bulk", {Records}},
    RouteRule{"POST", "/records/bulk-delete", {Records}},
    RouteRule{"PUT", "/records/:id", {Records}},
    RouteRule{"DELETE", "/records/:id", {Records}},
    RouteRule{"GET", "/dnssec/:zone", {Read, "zone"}},
    RouteRule{"POST", "/dnssec/:zone", {Zones, "zone", true}},
    RouteRule{"DELETE", "/dnssec/:zone", {Zones, "zone", true}},
    RouteRule{"POST", "/admin/import-text", {Zones}},
    RouteRule{"GET", "/templates", {Zones}},
    RouteRule{"GET", "/settings/zone-defaults", {Zones}},
};

// Segment by segment; ":name" matches any one segment.
bool samePattern(std::string_view pattern, std::string_view path) {
  // Each round compares one segment with its leading slash: "/zones/:id" against "/zones/7"
  // matches "/zones" first, then ":id" takes "7". If one side has segments left over, the return
  // below refuses the match.
  while (!pattern.empty() && !path.empty()) {
    size_t p = pattern.find('/', 1), q = path.find('/', 1);
    std::string_view ps = pattern.substr(0, p), qs = path.substr(0, q);
    // The size check keeps a parameter from matching a bare slash, so "/zones/" does not pass for
    // "/zones/:id".
    if (!(ps.starts_with("/:") && qs.size() > 1) && ps != qs) return false;
    pattern = p == std::string_view::npos ? std::string_view{} : pattern.substr(p);
    path = q == std::string_view::npos ? std::string_view{} : path.substr(q);
  }
  return pattern.empty() && path.empty();
}

std::optional<http::Response> judge(const TokenScope& scope, const http::Request& request) {
  std::string_view path = request.path;
  if (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
  ScopeRule rule{};
  for (const auto& entry : kRules) {
    // The first match wins, so a literal row must come before a parameter row of the same method
    // that would also match it.
    if (entry.method == request.method && samePattern(entry.path, path)) {
      rule = entry.rule;
      break;
    }
  }
  if (!access::allows(scope, rule.access))
    return scopeRefused("this token's access is " + std::string(access::accessName(scope.access)) +
                        "; the request needs " + std::string(access::accessName(rule.access)));
  std::string zone =
      rule.zoneParam.empty() ? request.queryValue("zone") : request.param(rule.zoneParam);
  // The body is not read here, so a request that names its zone only there passes this guard on
  // access alone.
  if (zone.empty()) return std::nullopt;
  if (rule.wholeZone ? !access::coversWholeZone(scope, zone) : !access::coversZone(scope, zone))
    return scopeRefused("this token's scope does not cover " +
                        std::string(rule.wholeZone ? "every record of " : "") + "zone " + zone);
  return std::nullopt;
}

}  // namespace

ScopeRule scopeRuleFor(std::string_view method, std::string_view routePath) {
  // Compares the pattern text itself, so callers pass the route as written in the table, ":id"
  // included, not a request's path.
  for (const auto& entry : kRules)
    if (entry.method == method && entry.path == routePath) return entry.rule;
  return ScopeRule{};
}

http::Guard ScopeGuard() {
  return [](http::Request& request) -> std::optional<http::Response> {
    const TokenScope* scope = scopeOf(request);
    if (scope == nullptr) return std::nullopt;
    return judge(*scope, request);
  };
}

http::Response scopeRefused(std::string detail) {
  return errorAnswer("token scope does not allow this",
                     Error{std::move(detail), ErrorKind::Forbidden}, kTokenScopeCode);
}

}  // namespace quorvane::api
