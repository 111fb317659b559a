#pragma once
// H: the handler context, built once by NewRouter and shared by every
// handler. It holds references to the long-lived objects; each guards itself.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/admin_account.hpp"
#include "access/firewall.hpp"
#include "access/security_settings.hpp"
#include "access/token_store.hpp"
#include "api/zones/zone_service.hpp"
#include "bind/installer.hpp"
#include "bind/options_store.hpp"
#include "bind/service_manager.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "http/request.hpp"
#include "observe/analytics_caches.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"
#include "zones/templates.hpp"

namespace quorvane::replication {
class Replication;
}  // namespace quorvane::replication

namespace quorvane::api {

struct H {
  log::Logger& Log;
  bind::Manager& Bind;
  config::Store& Config;
  security::Store& Security;
  tokens::Store& Tokens;
  firewall::Manager& Firewall;
  audit::Logger* Audit;       // null: nothing is audited
  webhooks::Store* Webhooks;  // null: nothing is announced
  access::AdminAccount& Admin;
  HostPaths paths;
  bind::OptionsStore& BindOptions;
  bind::Installer& Installer;
  templates::Store& Templates;
  ZoneService& Zones;
  // The dashboard's 30-second caches of the query histogram and type counts.
  analytics::Caches analytics{};
  replication::Replication* Replication = nullptr;  // null: no secondaries

  // The zone storage directory: MOUNT_POINT, or "/data/zones".
  std::filesystem::path mountPoint() const { return Zones.mountPoint(); }

  // Appends an audit entry for this request: action, user and address from
  // the request; callers fill zone, record and detail.
  void audit(const http::Request& request, std::string_view action, audit::Entry entry = {});

  // Checks and reloads BIND; empty text on success, else the warning.
  std::string reloadBind(std::string_view caller);
};

}  // namespace quorvane::api
