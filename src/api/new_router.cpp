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
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

std::string orDefault(std::string value, std::string fallback) {
  return value.empty() ? std::move(fallback) : std::move(value);
}

}  // namespace

App::App() = default;
App::~App() = default;

Result<std::unique_ptr<App>> NewRouter(const Stores& stores) {
  std::string secret = stores.config.Get("JWT_SECRET");
  if (secret.empty() || secret == "swapthis")
    return fail(
        "JWT_SECRET is missing or set to the insecure default; generate a strong secret in " +
        stores.config.Path().string());

  auto app = std::make_unique<App>();
  if (!stores.metrics) app->ownMetrics_ = std::make_unique<metrics::ServiceMetrics>();
  metrics::ServiceMetrics& counts = stores.metrics ? *stores.metrics : *app->ownMetrics_;
  bind::Info profile = bind::Detect(stores.paths);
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
  // Zones are known from the start; their records once the service writes them.
  if (auto names = zones::ScanZones(app->zones_->mountPoint())) counts.tally.seed(*names);
  app->h_ = std::unique_ptr<H>(
      new H{stores.log, *app->bind_, stores.config, stores.security, stores.tokens, stores.firewall,
            &stores.audit, &stores.webhooks, *app->admin_, stores.paths, *app->bindOptions_,
            *app->installer_, *app->templates_, *app->zones_});

  // Read once: changing the legacy key or the secret needs a restart.
  app->usage_ = std::make_unique<UsageRecorder>(stores.tokens);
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
      if (config.Get("SETUP_COMPLETE") != "true") return std::nullopt;
      return authGuard(request);
    };
  };
  auto keyAddress = countingRefusals(APIKeyIPRestrict(stores.security), nullptr,
                                     &counts.refusedBy(AllowList::ApiKey));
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
  counts.auditWriteFailures = [&audit = stores.audit] { return audit.health().failures; };
  app->router_.countInto(counts);
  app->router_.trustProxies(TrustedProxies(stores.security));
  registerRoutes(app->router_, *app->h_, stores.web, guards);
  return app;
}

}  // namespace quorvane::api
