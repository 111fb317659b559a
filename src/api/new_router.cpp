#include "api/new_router.hpp"

#include "api/handler_context.hpp"
#include "api/routes.hpp"
#include "bind/host_profile.hpp"

namespace quorvane::api {
namespace {

std::string orDefault(std::string value, std::string fallback) {
  return value.empty() ? std::move(fallback) : std::move(value);
}

}  // namespace

App::App(const Stores&) {}
App::~App() = default;

Result<std::unique_ptr<App>> NewRouter(const Stores& stores) {
  std::string secret = stores.config.Get("JWT_SECRET");
  if (secret.empty() || secret == "swapthis")
    return fail("JWT_SECRET is missing or set to the insecure default; generate a strong secret in " +
                stores.config.Path().string());

  auto app = std::make_unique<App>(stores);
  bind::Info profile = bind::Detect(stores.paths);
  app->bind_ = std::make_unique<bind::Manager>(
      orDefault(stores.config.Get("BIND_CONF_PATH"), profile.BindConfPath),
      orDefault(stores.config.Get("MOUNT_POINT"), "/data/zones") + "/zones.conf",
      orDefault(stores.config.Get("BIND_SERVICE"), "named"), profile);
  app->h_ = std::unique_ptr<H>(new H{stores.log, *app->bind_, stores.config, stores.paths});
  registerRoutes(app->router_, *app->h_, stores.web);
  return app;
}

}  // namespace quorvane::api
