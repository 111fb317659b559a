#pragma once
// The client address behind trusted reverse proxies: X-Forwarded-For is
// believed only when the TCP peer is a proxy the administrator trusts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.hpp"

namespace quorvane::http {

// True when the address (canonical text, IPv4 as a dotted quad) is a
// trusted reverse proxy.
using ProxyTrust = std::function<bool(std::string_view address)>;

// One X-Forwarded-For element as canonical address text: "1.2.3.4",
// "1.2.3.4:80", "2001:db8::1", "[2001:db8::1]" or "[2001:db8::1]:80";
// nothing for anything else ("unknown", obfuscated names, garbage).
std::optional<std::string> forwardedAddress(std::string_view element);

// The peer itself unless trust holds for it. Then the X-Forwarded-For
// elements (every such header, in order) are read from the right: the first
// that is not a trusted proxy is the client; when all are trusted, the
// leftmost. An element that is no address ends the walk at the hop after it,
// the nearest address a trusted proxy vouched for.
std::string forwardedClient(const std::string& peer, const Headers& headers,
                            const ProxyTrust& trust);

}  // namespace quorvane::http
