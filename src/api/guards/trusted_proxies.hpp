#pragma once
// Which peers may name the client in X-Forwarded-For: the "trusted_proxies"
// list of the security settings, read on every check.

#include "access/security_settings.hpp"
#include "http/forwarded_for.hpp"

namespace quorvane::api {

// True when the address equals a single-address entry (compared as
// addresses) or lies inside a network entry; an empty list trusts no one.
http::ProxyTrust TrustedProxies(const security::Store& settings);

}  // namespace quorvane::api
