#pragma once
// What the firewall chain holds, as pure functions: the allow list split by
// address family and the iptables-restore text that replaces a chain whole.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::firewall {

struct AllowListByFamily {
  std::vector<std::string> ipv4;  // canonical "address/prefix" texts
  std::vector<std::string> ipv6;
  bool restricted = false;  // the switch is on and the list holds an address
};

// Every non-empty entry must be an address or a network; an IPv4-mapped IPv6
// entry counts as IPv4. A list without any address restricts nothing.
Result<AllowListByFamily> splitAllowList(bool enabled, const std::vector<std::string>& allowed);

// True when the list holds at least one non-empty entry.
bool holdsAnAddress(const std::vector<std::string>& allowed);

enum class Family { IPv4, IPv6 };

// What one table's chain does: admit every source, or only `sources`
// (loopback first) and drop the rest.
struct TableRules {
  bool restricted = false;
  std::vector<std::string> sources;
};

TableRules tableRules(Family family, const AllowListByFamily& list);

// The input of "iptables-restore --noflush" (or ip6tables-): declaring the
// chain empties it, then its rules, then the INPUT jumps still missing, all
// committed at once. Restricted: loopback, each source, then DROP; open:
// one ACCEPT.
std::string restoreText(Family family, const AllowListByFamily& list,
                        const std::vector<std::uint16_t>& missingJumps);

}  // namespace quorvane::firewall
