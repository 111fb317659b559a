/*
 * Builds the guards that turn requests away by client address, request rate or body size. Each
 * returns nothing to let a request go on, or the finished 403, 429 or 413 answer. The address
 * guards read the settings at each request, and the limiters get a callback that reads them
 * whenever it is called. Store and limiters are held by reference, so they must outlive what is
 * built here.
 */
#include "api/guards/security_guards.hpp"

#include <algorithm>
#include <climits>

#include "access/ip_allow.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "sys/client_key.hpp"

namespace quorvane::api {
namespace {

std::optional<http::Response> restricted() {
  return answerCode(403, "access denied from this IP address", "IP_RESTRICTED");
}

http::Guard rateLimited(access::RateLimiter& limiter) {
  return [&limiter](http::Request& request) -> std::optional<http::Response> {
    // An IPv6 client counts per /64, the block one host usually holds.
    if (limiter.allow(sys::clientKey(request.clientAddress))) return std::nullopt;
    auto response = answerCode(429, "too many requests — try again later", "RATE_LIMITED");
    response.header("Retry-After", std::string(access::RateLimiter::kRetryAfter));
    return response;
  };
}

access::RateLimit limitOf(bool enabled, std::int64_t perMinute) {
  // Clamped before narrowing, so a stored 3000000000 becomes INT_MAX, 2147483647, instead of
  // wrapping to a negative limit.
  return {static_cast<int>(std::clamp<std::int64_t>(perMinute, INT_MIN, INT_MAX)), enabled};
}

}  // namespace

http::Guard AdminLoginIPRestrict(const security::Store& settings) {
  return [&settings](http::Request& request) -> std::optional<http::Response> {
    auto current = settings.Get();
    if (access::IPAllowed(request.clientAddress, security::entries(current.adminLoginWhitelist))) {
      return std::nullopt;
    }
    return restricted();
  };
}

http::Guard APIKeyIPRestrict(const security::Store& settings) {
  return [&settings](http::Request& request) -> std::optional<http::Response> {
    // Requests without an API key, such as those with a login token, skip this list; an empty
    // header counts as none.
    if (request.headers.get("X-API-Key").empty()) return std::nullopt;
    auto current = settings.Get();
    if (access::IPAllowed(request.clientAddress, security::entries(current.apiKeyWhitelist))) {
      return std::nullopt;
    }
    return restricted();
  };
}

http::Guard LoginRateLimit(access::RateLimiter& limiter) {
  return rateLimited(limiter);
}
http::Guard APIRateLimit(access::RateLimiter& limiter) {
  return rateLimited(limiter);
}

http::Guard BodyValueLimit() {
  return [](http::Request& request) -> std::optional<http::Response> {
    // Counts on the raw text, so the body must already be read when this guard runs, and nothing
    // has to be decoded to refuse it.
    if (!exceedsBodyValues(request.body)) return std::nullopt;
    return answer(413, errResp("request body too large",
                               "a request body holds at most " + std::to_string(kMaxBodyValues) +
                                   " JSON elements",
                               "BODY_TOO_LARGE"));
  };
}

std::unique_ptr<access::RateLimiter> newLoginLimiter(const security::Store& settings,
                                                     access::RateLimiter::Clock clock) {
  return std::make_unique<access::RateLimiter>(
      [&settings] {
        // Switch and rate come from one Get, so a settings change between two reads cannot pair an
        // old switch with a new rate.
        auto s = settings.Get();
        return limitOf(s.rateLimitEnabled, s.rateLimitLogin);
      },
      std::move(clock));
}

std::unique_ptr<access::RateLimiter> newAPILimiter(const security::Store& settings,
                                                   access::RateLimiter::Clock clock) {
  return std::make_unique<access::RateLimiter>(
      [&settings] {
        auto s = settings.Get();
        // Only the rate differs from the login limiter; rateLimitEnabled is one switch for both.
        return limitOf(s.rateLimitEnabled, s.rateLimitAPI);
      },
      std::move(clock));
}

}  // namespace quorvane::api
