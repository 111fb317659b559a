#pragma once
// The guards that enforce the security settings: allow lists and per-address
// rate limits. Each reads the current settings on every request.

#include <memory>

#include "access/rate_limiter.hpp"
#include "access/security_settings.hpp"
#include "http/router.hpp"

namespace quorvane::api {

// 403 IP_RESTRICTED unless the client is on "admin_login_whitelist".
http::Guard AdminLoginIPRestrict(const security::Store& settings);
// For requests with a non-empty X-API-Key only: 403 unless the client is on
// "api_key_whitelist".
http::Guard APIKeyIPRestrict(const security::Store& settings);

// 429 RATE_LIMITED with Retry-After "60" when the limiter refuses the client.
http::Guard LoginRateLimit(access::RateLimiter& limiter);
http::Guard APIRateLimit(access::RateLimiter& limiter);

// 413 with the error envelope when a body holds more JSON elements than any
// request needs (kMaxBodyValues), before a handler decodes it.
http::Guard BodyValueLimit();

// Limiters reading "rate_limit_login" or "rate_limit_api" and the switch
// "rate_limit_enabled"; each runs its clean-up thread until destroyed.
std::unique_ptr<access::RateLimiter> newLoginLimiter(
    const security::Store& settings,
    access::RateLimiter::Clock clock = access::RateLimiter::steadyNow);
std::unique_ptr<access::RateLimiter> newAPILimiter(
    const security::Store& settings,
    access::RateLimiter::Clock clock = access::RateLimiter::steadyNow);

}  // namespace quorvane::api
