// Start-up and lifecycle: builds every long-lived object in a fixed order,
// then serves the one router on the plain listener (main thread) and, when
// switched on, the TLS listener (a thread of its own).

#include <fmt/format.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "access/firewall.hpp"
#include "access/security_settings.hpp"
#include "access/token_store.hpp"
#include "api/admin/storage_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/new_router.hpp"
#include "api/server/active_ports.hpp"
#include "bind/host_profile.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "core/version.hpp"
#include "http/embedded_files.hpp"
#include "http/server.hpp"
#include "http/web_client.hpp"
#include "metrics/service_metrics.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"

namespace {

using namespace quorvane;

// Start-up failures bypass the logger: plain text even in JSON mode.
[[noreturn]] void exitWith(std::string_view context, const Error& error) {
  std::string text = fmt::format("{}: {}\n", context, error.message);
  // Standard error is the last place to tell; nothing is left to try if it fails.
  (void)!::write(2, text.data(), text.size());
  std::exit(1);
}

// Other threads (the TLS listener, requests, the watcher) still use what
// main owns: leave without unwinding it, the firewall chain in place.
[[noreturn]] void serverFailed(log::Logger& logger, const Error& error) {
  logger.Error("Server failed: {}", error.message);
  std::fflush(nullptr);
  std::_Exit(1);
}

// Blocked in every thread (they inherit the mask), taken only by the watcher.
sigset_t shutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void startShutdownWatcher(log::Logger& logger, std::function<void()> beforeExit) {
  std::thread([&logger, beforeExit = std::move(beforeExit)] {
    sigset_t set = shutdownSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    logger.Server("Shutting down — flushing firewall chain...");
    beforeExit();
    std::fflush(nullptr);
    // Requests in flight are not drained; nothing else needs tearing down.
    std::_Exit(0);
  }).detach();
}

std::string orDefault(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// The TLS listener runs on its own I/O threads beside the plain one; a
// listener that cannot start leaves the plain one serving.
std::unique_ptr<http::Server> startTLS(const http::Router& router, const config::SSLConfig& ssl,
                                       log::Logger& logger) {
  auto server =
      http::Server::start(router, ssl.listenAddr, http::TlsFiles{ssl.certPath, ssl.keyPath});
  if (!server) {
    logger.Error("SSL server failed: {}", server.error().message);
    return nullptr;
  }
  return std::move(*server);
}

}  // namespace

int main() {
  // Requests run on a pool of threads. With an arena per thread, a zone read
  // of 100k records lands on fresh pages each time it runs on another thread;
  // one arena lets each read reuse what the last one freed, at a fraction of
  // the cost (the lock is no contention on a few cores).
  ::mallopt(M_ARENA_MAX, 1);
  sigset_t signals = shutdownSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto logger = log::Logger::New();
  logger->Server("Quorvane DNS Manager v{} (Build {}) starting...", kVersion, kBuild);

  HostPaths paths = HostPaths::production();
  const char* configFile = std::getenv("CONFIG_FILE");
  auto config = config::Store::Open(configFile ? configFile : "", paths);
  if (!config) exitWith("Config error", config.error());

  auto securityStore = security::Store::Open(paths.securityFile());
  if (!securityStore) exitWith("Security config error", securityStore.error());

  auto tokenStore = tokens::Store::Open(paths.tokensFile());
  if (!tokenStore) exitWith("Token store error", tokenStore.error());

  bind::Detect(paths);

  audit::Logger auditLog(paths.auditLog());

  // Built once; every part that counts gets a reference.
  metrics::ServiceMetrics metrics{std::string(kVersion), std::string(kBuild)};
  auto webhookStore =
      webhooks::Store::Open(paths.webhooksFile(), {.onDelivery = [&metrics](bool delivered) {
                              metrics.webhookDeliveries.inc();
                              if (!delivered) metrics.webhookFailures.inc();
                            }});
  if (!webhookStore) exitWith("Webhook store error", webhookStore.error());

  firewall::Manager firewall(api::activePorts(**config));
  security::Settings settings = (*securityStore)->Get();
  if (auto applied = firewall.EnsureAndApply(settings.firewallEnabled,
                                             security::entries(settings.firewallAllowedIPs));
      !applied) {
    logger->Error("Firewall init error: {} (the allow list is NOT in force)",
                  applied.error().message);
  } else if (settings.firewallEnabled) {
    logger->Server("Firewall: chain QUORVANE-DNS active ({} allowed IPs)",
                   security::entries(settings.firewallAllowedIPs).size());
  }

  std::string listenAddr = orDefault((*config)->Get("LISTEN_ADDR"), ":8084");
  config::SSLConfig ssl = (*config)->GetSSLConfig();
  logger->Server("Config: {} | Mount: {} | Setup: {}", listenAddr,
                 orDefault((*config)->Get("MOUNT_POINT"), "/data/zones"),
                 orDefault((*config)->Get("SETUP_COMPLETE"), "false"));
  if (ssl.enabled) logger->Server("SSL: enabled on {}", ssl.listenAddr);

  http::FileTree web(http::embeddedWebFiles());
  auto app = api::NewRouter(api::Stores{**config, *logger, web, **securityStore, **tokenStore,
                                        firewall, auditLog, **webhookStore, paths, &metrics});
  if (!app) exitWith("Router init failed", app.error());
  api::H& handlers = (*app)->handlers();
  for (const auto& step :
       handlers.Zones.repairAtStart(api::bindConfDir(handlers), paths.serviceDir))
    logger->Server("Start-up repair: {}", step);

  startShutdownWatcher(*logger, [&firewall] { firewall.Flush(); });
  logger->Server("Listening on {}", listenAddr);

  const http::Router& router = (*app)->router();
  auto tlsServer = ssl.enabled ? startTLS(router, ssl, *logger) : nullptr;

  auto server = http::Server::start(router, listenAddr);
  if (!server) serverFailed(*logger, server.error());
  if (auto stopped = (*server)->wait(); !stopped) serverFailed(*logger, stopped.error());
  return 0;
}
