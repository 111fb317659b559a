#pragma once
// Allow lists of addresses and networks, matched against a client address.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::access {

// An address in 16-byte form; IPv4 addresses are held IPv4-mapped.
struct IPAddress {
  std::array<unsigned char, 16> bytes{};
  bool isV4 = false;  // written as IPv4, or an IPv4-mapped IPv6 address
};

struct IPNetwork {
  IPAddress base;
  int prefix = 0;  // in bits of the 16-byte form
};

// IPv4 dotted quad (no leading zeros) or IPv6 text without a zone.
std::optional<IPAddress> parseIPAddress(std::string_view text);
// "address/length" with a decimal length that fits the address family.
std::optional<IPNetwork> parseCIDR(std::string_view text);

bool networkContains(const IPNetwork& network, const IPAddress& address);

// An empty list allows everyone. Otherwise the client must be a valid address
// and either equal a single-address entry (compared as addresses, an
// IPv4-mapped IPv6 address equal to its IPv4 form) or lie inside a network
// entry of its family; empty and malformed entries match nothing.
bool IPAllowed(std::string_view client, const std::vector<std::string>& list);

}  // namespace quorvane::access
