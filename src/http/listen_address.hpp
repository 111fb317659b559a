#pragma once
// "host:port" listen addresses: ":8084" means every interface, "[::1]:8084"
// an IPv6 literal, "localhost:8084" a name to resolve.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::http {

struct ListenAddress {
  std::string host;  // empty: every interface
  std::string port;  // decimal, 0 to 65535 (0: any free port)
};

// The host is empty, an IP address or a host name; the port is decimal.
Result<ListenAddress> parseListenAddress(std::string_view text);

// A listen address an administrator may store: as above with a port from 1
// to 65535. Only such port numbers reach the firewall.
Result<std::uint16_t> settingsListenPort(std::string_view text);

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
