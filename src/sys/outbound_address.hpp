#pragma once
// The IPv4 source address the kernel would choose for outgoing traffic,
// found by connecting a UDP socket: connecting sends no datagram, it only
// makes the kernel pick the route and the source address.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::sys {

using IPv4 = std::array<std::uint8_t, 4>;

// Any globally routed address serves: nothing is sent to it.
inline constexpr std::string_view kOutboundProbe = "8.8.8.8";

// The local address of a UDP socket connected to probe, port 53. Errors
// read "connect udp4 PROBE:53: cause".
Result<IPv4> outboundIPv4(std::string_view probe = kOutboundProbe);

enum class IPv4Kind {
  Unusable,  // unspecified, loopback 127/8, link-local 169.254/16
  Private,   // 10/8, 172.16/12, 192.168/16
  Public,
};
IPv4Kind classifyIPv4(const IPv4& address);

std::string formatIPv4(const IPv4& address);

}  // namespace quorvane::sys
