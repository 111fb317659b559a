/*
 * Builds the application object graph and wires it to the router. Control runs from the secret
 * check through the BIND, zone and replication objects to the handler context, then the
 * authenticator, limiters and guard lists, and ends with route registration. Later objects hold
 * references to earlier ones and to the caller's stores, so the build order matters and the stores
 * must outlive the App. A refused secret or a replication store that fails to open ends the build
 * with an error.
 */
#include "api/new_router.hpp"

#include "access/admin_account.hpp"
#include "api/common/handler_context.hpp"
#include "api/guards/auth_guard.hpp"
#include "api/guards/scope_guard.hpp"
#include "api/guards/security_guards.hpp"
#include "api/guards/trusted_proxies.hpp"
#include "api/meta/metrics_handler.hpp"
#include "api/routes.hpp"
#include "api/server/setup_handlers.hpp"
#include "bind/host_profile.hpp"
#include "replication/replication.hpp"
#include "replication/tsig_keys.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

std::string orDefault(std::string value, std::string fallback) {
  return value.empty() ? std::move(fallback) : std::move(value);
}

// The secondaries and their background status round; a state change is
// announced to the webhooks.
Result<std::unique_ptr<replication::Replication>> startReplication(const Stores& stores,
                                                                   ZoneService& zones,
                                                                   const std::string& bindConfDir,
                                                                   const std::string& bindUser) {
  // The store file sits in the service directory, while the key directory sits under the BIND
  // configuration directory.
  auto opened = replication::Replication::Open(
      {.storeFile = stores.paths.serviceDir / "replication.json",
       .keyDir = std::filesystem::path(bindConfDir) / replication::kKeyDirName,
       .bindUser = bindUser});
  if (!opened) return fail("Replication store error: " + opened.error().message);
  // A separate reference, so that the callback below captures the webhook store itself and not the
  // stores parameter.
  auto& webhooks = stores.webhooks;
  (*opened)->startRefresh(
      {.zones =
           [&zones] {
             // A failed scan gives an empty list, so the round sees no zones instead of an error.
             return zones::ScanZones(zones.mountPoint()).value_or(std::vector<std::string>{});
           },
       .changed =
           [&webhooks](const replication::Secondary& secondary, std::string_view state) {
             // Just these two states are announced; a change to another state ends here without an
             // event.
             if (state != replication::kUnreachable && state != replication::kInSync) return;
             webhooks.Dispatch({.event = "secondary." + std::string(state),
                                .secondary = secondary.name,
                                .actor = "system",
                                .timestamp = Timestamp::nowUTC()});
           }});
  return opened;
}

}  // namespace

// Defined here and not in the header, because App owns objects whose types the header only
// forward-declares, and destroying them needs the full types.
App::App() = default;
App::~App() = default;

Result<std::unique_ptr<App>> NewRouter(const Stores& stores) {
  std::string secret = stores.config.Get("JWT_SECRET");
  // Tested before anything is built, since the authenticator below takes this secret as one of its
  // keys.
  if (secret.empty() || secret == "swapthis")
    return fail(
        "JWT_SECRET is missing or set to the insecure default; generate a strong secret in " +
        stores.config.Path().string());

  auto app = std::make_unique<App>();
  if (!stores.metrics) app->ownMetrics_ = std::make_unique<metrics::ServiceMetrics>();
  // From here on the code need not know whose metrics these are. Guards and callbacks keep
  // references into them, so metrics supplied by the caller must outlive the App.
  metrics::ServiceMetrics& counts = stores.metrics ? *stores.metrics : *app->ownMetrics_;
  bind::Info profile = bind::Detect(stores.paths);
  // An empty setting counts as unset: with no MOUNT_POINT the second argument becomes
  // "/data/zones/zones.conf".
  app->bind_ = std::make_unique<bind::Manager>(
      orDefault(stores.config.Get("BIND_CONF_PATH"), profile.BindConfPath),
      orDefault(stores.config.Get("MOUNT_POINT"), "/data/zones") + "/zones.conf",
      orDefault(stores.config.Get("BIND_SERVICE"), "named"), profile);
  app->admin_ = std::make_unique<access::AdminAccount>(stores.config);
  app->bindOptions_ =
      std::make_unique<bind::OptionsStore>(stores.paths.bindOptionsFile(), profile.BindCacheDir);
  app->installer_ = std::make_unique<bind::Installer>(
      bind::InstallerHost{.profile = profile,
                          .paths = stores.paths,
                          .makeCertificate = setupCertificateMaker(stores.config, stores.paths)});
  app->templates_ = std::make_unique<templates::Store>(stores.paths.templatesFile());
  app->zones_ = std::make_unique<ZoneService>(stores.log, *app->bind_, stores.config, &stores.audit,
                                              &stores.webhooks);
  app->zones_->countInto(counts);
  // Needs zones_ to exist, because the refresh callback asks it for the mount point. If this
  // fails, returning destroys the half-built App.
  auto replication =
      startReplication(stores, *app->zones_, app->bind_->confPath(), profile.BindUser);
  if (!replication) return std::unexpected(replication.error());
  app->replication_ = std::move(*replication);
  // Replication was built with a reference to zones_, so the link back can be made only now, in a
  // second step.
  app->zones_->replicateWith(*app->replication_, *app->bindOptions_);
  // Zones are known from the start; their records once the service writes them.
  if (auto names = zones::ScanZones(app->zones_->mountPoint())) counts.tally.seed(*names);
  app->h_ = std::unique_ptr<H>(
      new H{stores.log, *app->bind_, stores.config, stores.security, stores.tokens, stores.firewall,
            &stores.audit, &stores.webhooks, *app->admin_, stores.paths, *app->bindOptions_,
            *app->installer_, *app->templates_, *app->zones_});
  // A borrowed pointer; replication_ remains the owner.
  app->h_->Replication = app->replication_.get();

  // Read once: changing the legacy key or the secret needs a restart.
  app->usage_ = std::make_unique<UsageRecorder>(stores.tokens);
  // Unlike the two keys, ADMIN_HASH is fetched through a callback, so each call sees the value the
  // configuration holds at that moment.
  app->auth_ = std::make_shared<const Authenticator>(
      Authenticator{stores.tokens, access::AuthKeys{stores.config.Get("API_KEY"), secret},
                    *app->usage_, [&config = stores.config] { return config.Get("ADMIN_HASH"); }});
  app->loginLimiter_ = newLoginLimiter(stores.security);
  app->apiLimiter_ = newAPILimiter(stores.security);

  using metrics::AllowList;
  using metrics::RateLimit;
  // Set-up routes are open until set-up is complete, then authenticated.
  auto setupGuard = [&config = stores.config](http::Guard authGuard) -> http::Guard {
    return [&config, authGuard](http::Request& request) -> std::optional<http::Response> {
      // Read on each request, so finishing set-up takes effect without a restart. Anything but
      // exactly "true" counts as not finished.
      if (config.Get("SETUP_COMPLETE") != "true") return std::nullopt;
      return authGuard(request);
    };
  };
  // Address guards get only the 403 counter and rate guards only the 429 counter; the other
  // argument stays null.
  auto keyAddress = countingRefusals(APIKeyIPRestrict(stores.security), nullptr,
                                     &counts.refusedBy(AllowList::ApiKey));
  // The API header list names the address and rate checks ahead of authentication, and the scope
  // check after it. The recheck lists hold unwrapped guards, so a refusal there adds nothing to
  // the allow-list counters.
  RouteGuards guards{
      .auth = app->auth_,
      .login = {countingRefusals(AdminLoginIPRestrict(stores.security), nullptr,
                                 &counts.refusedBy(AllowList::AdminLogin)),
                countingRefusals(LoginRateLimit(*app->loginLimiter_),
                                 &counts.refusedBy(RateLimit::Login), nullptr)},
      .api = {.headers = {keyAddress,
                          countingRefusals(APIRateLimit(*app->apiLimiter_),
                                           &counts.refusedBy(RateLimit::Api), nullptr),
                          AuthMiddleware(app->auth_), ScopeGuard()},
              .body = {BodyValueLimit()},
              .recheck = {APIKeyIPRestrict(stores.security), AuthRecheck(app->auth_)}},
      .setup = {.headers = {setupGuard(AuthMiddleware(app->auth_)), ScopeGuard()},
                .body = {},
                .recheck = {setupGuard(AuthRecheck(app->auth_))}},
  };
  guards.metrics = {
      .headers = {MetricsAccess(stores.security, app->auth_, counts.refusedBy(AllowList::Metrics))},
      .body = {},
      .recheck = {}};
  // The count is fetched when the callback runs, not copied now. The callback refers to the audit
  // logger, which must live as long as anything may call it.
  counts.auditWriteFailures = [&audit = stores.audit] { return audit.health().failures; };
  app->router_.countInto(counts);
  app->router_.trustProxies(TrustedProxies(stores.security));
  // Comes last because it takes the finished H and guard lists.
  registerRoutes(app->router_, *app->h_, stores.web, guards);
  return app;
}

}  // namespace quorvane::api
