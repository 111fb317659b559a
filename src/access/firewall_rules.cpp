#include "access/firewall_rules.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include "access/firewall.hpp"
#include "access/ip_allow.hpp"
#include "core/quote.hpp"

namespace quorvane::firewall {
namespace {

std::string networkText(const access::IPNetwork& network) {
  char text[INET6_ADDRSTRLEN] = {};
  if (network.base.isV4) {
    ::inet_ntop(AF_INET, network.base.bytes.data() + 12, text, sizeof text);
    return fmt::format("{}/{}", text, network.prefix - 96);
  }
  ::inet_ntop(AF_INET6, network.base.bytes.data(), text, sizeof text);
  return fmt::format("{}/{}", text, network.prefix);
}

std::optional<access::IPNetwork> parseEntry(const std::string& entry) {
  if (auto network = access::parseCIDR(entry)) return network;
  if (auto address = access::parseIPAddress(entry)) return access::IPNetwork{*address, 128};
  return std::nullopt;
}

}  // namespace

Result<AllowListByFamily> splitAllowList(bool enabled, const std::vector<std::string>& allowed) {
  AllowListByFamily split;
  split.restricted = enabled && !allowed.empty();
  for (const auto& entry : allowed) {
    if (entry.empty()) continue;
    auto network = parseEntry(entry);
    if (!network) return fail("invalid IP/CIDR " + quoteText(entry));
    (network->base.isV4 ? split.ipv4 : split.ipv6).push_back(networkText(*network));
  }
  return split;
}

std::string restoreText(Family family, const AllowListByFamily& list,
                        const std::vector<std::uint16_t>& missingJumps) {
  std::string text = fmt::format("*filter\n:{} - [0:0]\n", kChain);
  if (list.restricted) {
    // The admin on the host itself is never locked out.
    text += fmt::format("-A {} -s {} -j ACCEPT\n", kChain,
                        family == Family::IPv4 ? "127.0.0.0/8" : "::1/128");
    for (const auto& source : family == Family::IPv4 ? list.ipv4 : list.ipv6)
      text += fmt::format("-A {} -s {} -j ACCEPT\n", kChain, source);
    text += fmt::format("-A {} -j DROP\n", kChain);
  } else {
    text += fmt::format("-A {} -j ACCEPT\n", kChain);
  }
  for (auto port : missingJumps)
    text += fmt::format("-I INPUT -p tcp --dport {} -j {}\n", port, kChain);
  text += "COMMIT\n";
  return text;
}

}  // namespace quorvane::firewall
