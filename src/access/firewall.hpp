#pragma once
// The host firewall chain "QUORVANE-DNS": restricts which sources reach the
// service's own web ports, IPv4 sources in the IPv4 filter table and IPv6
// sources in the IPv6 one. Each table's chain is replaced in one commit, so
// a failure leaves the rules that were in force before.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/firewall_rules.hpp"
#include "core/error.hpp"

namespace quorvane::firewall {

inline constexpr const char* kChain = "QUORVANE-DNS";

// The rules each table holds since this process last committed them; a table
// nothing was committed to yet has none.
struct RulesInForce {
  std::optional<TableRules> ipv4;
  std::optional<TableRules> ipv6;
};

class Manager {
 public:
  // ports: the web ports, validated, fixed for the life of the process.
  explicit Manager(std::vector<std::uint16_t> ports) : ports_(std::move(ports)) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Rebuilds the chain in both tables and makes sure every port has one
  // INPUT jump into it. An invalid entry changes nothing; a table whose
  // commit fails keeps its previous rules, and the error names it. Switched
  // on without any address, the chain admits every source and the error
  // says the restriction is not in force.
  Result<void> EnsureAndApply(bool enabled, const std::vector<std::string>& allowed);

  // Removes every INPUT jump and the chain from both tables; failures ignored.
  void Flush();

  // The IPv4 chain as iptables lists it, or "unavailable: <why>".
  std::string Status() const;
  // Why the last apply left rules not in force; nothing after a full success.
  std::optional<std::string> NotInForce() const;
  RulesInForce InForce() const;

  const std::vector<std::uint16_t>& ports() const { return ports_; }

 private:
  Result<void> replaceChain(const std::string& tool, const std::string& rules);
  std::vector<std::uint16_t> missingJumps(const std::string& tool) const;
  void flushWith(const std::string& tool);

  const std::vector<std::uint16_t> ports_;
  std::mutex mutex_;  // one rebuild or flush at a time
  mutable std::mutex stateMutex_;
  std::optional<std::string> notInForce_;
  RulesInForce inForce_;
};

}  // namespace quorvane::firewall
