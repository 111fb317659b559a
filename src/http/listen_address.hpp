#pragma once
// "host:port" listen addresses: ":8084" means every interface, "[::1]:8084"
// an IPv6 literal, "localhost:8084" a name to resolve.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::http {

struct ListenAddress {
  std::string host;  // empty: every interface
  std::string port;
};

Result<ListenAddress> parseListenAddress(std::string_view text);

// The one address a resolved host name listens on: its first IPv4 address,
// or its first address when it has none ("localhost" may list ::1 first).
template <class Endpoint>
std::optional<Endpoint> listenEndpointOf(const std::vector<Endpoint>& resolved) {
  for (const auto& endpoint : resolved)
    if (endpoint.address().is_v4()) return endpoint;
  if (resolved.empty()) return std::nullopt;
  return resolved.front();
}

}  // namespace quorvane::http
