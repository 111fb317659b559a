#pragma once
// H: the handler context, built once by NewRouter and shared by every
// handler. It holds references to the long-lived objects; each guards itself.

#include <filesystem>
#include <string>

#include "bind/service_manager.hpp"
#include "core/config_store.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"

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
};

}  // namespace quorvane::api
