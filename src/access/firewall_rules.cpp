/*
 * Turns the configured allow list into the text that the restore tools commit. splitAllowList
 * parses the entries and sorts them by family, tableRules puts loopback ahead of one family's
 * sources, and restoreText prints the result as ACCEPT rules followed by a closing verdict.
 * Nothing here changes the system; the firewall manager also calls tableRules to record what it
 * committed.
 */
#include "access/firewall_rules.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>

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
  // A lone address becomes a network of one, 128 bits here and "/32" once printed as IPv4.
  if (auto address = access::parseIPAddress(entry)) return access::IPNetwork{*address, 128};
  return std::nullopt;
}

}  // namespace

bool holdsAnAddress(const std::vector<std::string>& allowed) {
  return std::any_of(allowed.begin(), allowed.end(),
                     [](const std::string& entry) { return !entry.empty(); });
}

Result<AllowListByFamily> splitAllowList(bool enabled, const std::vector<std::string>& allowed) {
  AllowListByFamily split;
  split.restricted = enabled && holdsAnAddress(allowed);
  // Runs with the switch off as well, so an invalid entry fails the call either way.
  for (const auto& entry : allowed) {
    if (entry.empty()) continue;
    auto network = parseEntry(entry);
    if (!network) return fail("invalid IP/CIDR " + quoteText(entry));
    (network->base.isV4 ? split.ipv4 : split.ipv6).push_back(networkText(*network));
  }
  return split;
}

TableRules tableRules(Family family, const AllowListByFamily& list) {
  // The flag covers both families: a list with only IPv4 entries leaves the IPv6 chain admitting
  // ::1 alone.
  if (!list.restricted) return {};
  // The admin on the host itself is never locked out.
  TableRules rules{.restricted = true,
                   .sources = {family == Family::IPv4 ? "127.0.0.0/8" : "::1/128"}};
  const auto& own = family == Family::IPv4 ? list.ipv4 : list.ipv6;
  rules.sources.insert(rules.sources.end(), own.begin(), own.end());
  return rules;
}

std::string restoreText(Family family, const AllowListByFamily& list,
                        const std::vector<std::uint16_t>& missingJumps) {
  std::string text = fmt::format("*filter\n:{} - [0:0]\n", kChain);
  auto rules = tableRules(family, list);
  for (const auto& source : rules.sources)
    text += fmt::format("-A {} -s {} -j ACCEPT\n", kChain, source);
  text += fmt::format("-A {} -j {}\n", kChain, rules.restricted ? "DROP" : "ACCEPT");
  for (auto port : missingJumps)
    text += fmt::format("-I INPUT -p tcp --dport {} -j {}\n", port, kChain);
  text += "COMMIT\n";
  return text;
}

}  // namespace quorvane::firewall
