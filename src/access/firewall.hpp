#pragma once
// The host firewall chain "QUORVANE-DNS": restricts which sources reach the
// service's own web ports, in both the IPv4 and the IPv6 filter tables.

#include <mutex>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quorvane::firewall {

inline constexpr const char* kChain = "QUORVANE-DNS";

class Manager {
 public:
  // ports: the web ports as text, fixed for the life of the process.
  explicit Manager(std::vector<std::string> ports) : ports_(std::move(ports)) {}
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // (Re)builds the chain in both tables and makes sure every port has one
  // INPUT jump into it. The first failure stops everything after it.
  Result<void> EnsureAndApply(bool enabled, const std::vector<std::string>& allowed);

  // Removes every INPUT jump and the chain from both tables; failures ignored.
  void Flush();

  // The IPv4 chain as iptables lists it, or "unavailable: <why>".
  std::string Status() const;

  const std::vector<std::string>& ports() const { return ports_; }

 private:
  Result<void> applyWith(const std::string& tool, bool enabled,
                         const std::vector<std::string>& allowed);
  Result<void> ensureJumps(const std::string& tool);
  void flushWith(const std::string& tool);

  const std::vector<std::string> ports_;
  std::mutex mutex_;  // one rebuild or flush at a time
};

}  // namespace quorvane::firewall
