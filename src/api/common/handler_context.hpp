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
#include "bind/installer.hpp"
#include "bind/options_store.hpp"
#include "bind/service_manager.hpp"
#include "bind/zone_check.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "http/request.hpp"
#include "observe/analytics_caches.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"
#include "zones/model.hpp"
#include "zones/templates.hpp"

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
  // The dashboard's 30-second caches of the query histogram and type counts.
  analytics::Caches analytics{};

  // The zone storage directory: MOUNT_POINT, or "/data/zones".
  std::filesystem::path mountPoint() const {
    std::string value = Config.Get("MOUNT_POINT");
    return value.empty() ? std::filesystem::path("/data/zones") : std::filesystem::path(value);
  }

  // Appends an audit entry for this request: action, user and address from
  // the request; callers fill zone, record and detail.
  void audit(const http::Request& request, std::string_view action, audit::Entry entry = {});

  // Announces a change to the webhooks; deliveries run in the background.
  void dispatch(webhooks::Event event);

  // Shared steps of the zone-changing handlers (zone_ops.cpp).

  // Checks and reloads BIND; empty text on success, else the warning.
  std::string reloadBind(std::string_view caller);
  // The zone list changed: check (unless already passed), then rndc
  // reconfig, which leaves the other zones alone. Same texts as reloadBind.
  std::string reconfigureBind(std::string_view caller,
                              bind::Manager::ConfCheck check = bind::Manager::ConfCheck::Run);
  // Only zone's file changed: rndc reloads that zone, then the answer waits
  // (bounded) until BIND serves the file's serial. Empty text when served;
  // else what the administrator should know.
  std::string reloadZone(std::string_view caller, std::string_view zone, std::size_t records);
  // Regenerates zones.conf from the zones on disk, under its lock.
  Result<void> syncZonesConf(const std::filesystem::path& mount);
  // Adds glue for in-zone name servers; returns the records and warnings.
  std::pair<zones::Records, std::vector<std::string>> applyAutoGlue(zones::Records records,
                                                                    std::string_view zone);
  // BIND's configuration checked with the zone declared: where BIND's own
  // configuration (not zones.conf) already declares it, e.g.
  // "/etc/bind/named.conf.default-zones:20", declaring it again would stop
  // every later reload and BIND's next start; a pass needs no second check
  // before the reconfig. Nothing is checked for a zone stored under the
  // mount point.
  bind::DeclarationCheck checkDeclaration(const std::filesystem::path& mount,
                                          std::string_view zone);
  // named-checkzone on a freshly written zone file: empty when it loads (or
  // the checker is not installed), else the warning text.
  std::string checkZoneFile(const std::filesystem::path& mount, std::string_view zone);
};

}  // namespace quorvane::api
