#pragma once
// H: the handler context, built once by NewRouter and shared by every
// handler. It holds references to the long-lived objects; each guards itself.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bind/service_manager.hpp"
#include "core/config_store.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "zones/model.hpp"

namespace quorvane::api {

struct H {
  log::Logger& Log;
  bind::Manager& Bind;
  config::Store& Config;
  HostPaths paths;

  // The zone storage directory: MOUNT_POINT, or "/data/zones".
  std::filesystem::path mountPoint() const {
    std::string value = Config.Get("MOUNT_POINT");
    return value.empty() ? std::filesystem::path("/data/zones") : std::filesystem::path(value);
  }

  // Shared steps of the zone-changing handlers (zone_ops.cpp).

  // Checks and reloads BIND; empty text on success, else the warning.
  std::string reloadBind(std::string_view caller);
  // Regenerates zones.conf from the zones on disk, under its lock.
  Result<void> syncZonesConf(const std::filesystem::path& mount);
  // Adds glue for in-zone name servers; returns the records and warnings.
  std::pair<zones::Records, std::vector<std::string>> applyAutoGlue(zones::Records records,
                                                                    std::string_view zone);
  // named-checkzone on a freshly written zone file: empty when it loads (or
  // the checker is not installed), else the warning text.
  std::string checkZoneFile(const std::filesystem::path& mount, std::string_view zone);
};

}  // namespace quorvane::api
