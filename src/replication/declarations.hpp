#pragma once
// What every zone declaration carries for the secondaries: transfers to
// their keys plus the server-wide list (a zone's own allow-transfer replaces
// the server-wide one), and NOTIFY to each of them.

#include <filesystem>
#include <string>
#include <vector>

#include "replication/model.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::replication {

// The server-wide options the clauses must keep in force.
struct ServerWide {
  std::vector<std::string> allowTransfer;
  bool notifySecondaries = false;
};

// Nothing at all without secondaries: each zone then follows the options.
// Otherwise the key includes, the member clauses, and the catalog zone
// (unless a user zone has its name).
zones::ReplicationClauses replicationClauses(const Settings& settings,
                                             const std::vector<Secondary>& secondaries,
                                             const ServerWide& options,
                                             const std::filesystem::path& keyDir,
                                             const std::filesystem::path& catalogFile,
                                             const std::vector<std::string>& userZones);

}  // namespace quorvane::replication
