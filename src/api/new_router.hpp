#pragma once
// NewRouter: checks the signing secret, builds the BIND service-control
// Manager, H and the guards, and registers every route.

#include <memory>

#include "access/firewall.hpp"
#include "access/rate_limiter.hpp"
#include "access/security_settings.hpp"
#include "access/token_store.hpp"
#include "bind/installer.hpp"
#include "bind/options_store.hpp"
#include "bind/service_manager.hpp"
#include "core/error.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "http/router.hpp"
#include "http/web_client.hpp"
#include "metrics/service_metrics.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"
#include "zones/templates.hpp"

namespace quorvane::access {
class AdminAccount;
}
namespace quorvane::replication {
class Replication;
}

namespace quorvane::api {

struct H;
class ZoneService;
struct Authenticator;
class UsageRecorder;

// What start-up built, in the order it hands them over.
struct Stores {
  config::Store& config;
  log::Logger& log;
  const http::FileTree& web;
  security::Store& security;
  tokens::Store& tokens;
  firewall::Manager& firewall;
  audit::Logger& audit;
  webhooks::Store& webhooks;
  HostPaths paths;
  // Where the service counts; the app keeps its own when none is given.
  metrics::ServiceMetrics* metrics = nullptr;
};

// The router together with everything it owns.
class App {
 public:
  App();
  ~App();
  const http::Router& router() const { return router_; }
  H& handlers() { return *h_; }

 private:
  friend Result<std::unique_ptr<App>> NewRouter(const Stores& stores);
  // Declared in the order they are built; destroyed in reverse.
  std::unique_ptr<metrics::ServiceMetrics> ownMetrics_;
  std::unique_ptr<bind::Manager> bind_;
  std::unique_ptr<access::AdminAccount> admin_;
  std::unique_ptr<bind::OptionsStore> bindOptions_;
  std::unique_ptr<bind::Installer> installer_;
  std::unique_ptr<templates::Store> templates_;
  std::unique_ptr<ZoneService> zones_;
  std::unique_ptr<replication::Replication> replication_;  // its round uses zones_
  std::unique_ptr<H> h_;
  std::unique_ptr<access::RateLimiter> loginLimiter_;
  std::unique_ptr<access::RateLimiter> apiLimiter_;
  std::unique_ptr<UsageRecorder> usage_;
  std::shared_ptr<const Authenticator> auth_;
  http::Router router_;
};

Result<std::unique_ptr<App>> NewRouter(const Stores& stores);

}  // namespace quorvane::api
