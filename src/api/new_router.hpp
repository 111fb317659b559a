#pragma once
// NewRouter: checks the signing secret, builds the BIND service-control
// Manager and H, and registers every route with its guard chain.

#include <memory>

#include "bind/service_manager.hpp"
#include "core/config_store.hpp"
#include "core/error.hpp"
#include "core/host_paths.hpp"
#include "core/logger.hpp"
#include "http/router.hpp"
#include "http/web_client.hpp"

namespace quorvane::api {

struct H;

// What start-up built, in the order it hands them over.
struct Stores {
  config::Store& config;
  log::Logger& log;
  const http::FileTree& web;
  HostPaths paths;
};

// The router together with everything it owns.
class App {
 public:
  explicit App(const Stores& stores);
  ~App();
  const http::Router& router() const { return router_; }
  H& handlers() { return *h_; }

 private:
  friend Result<std::unique_ptr<App>> NewRouter(const Stores& stores);
  std::unique_ptr<bind::Manager> bind_;
  std::unique_ptr<H> h_;
  http::Router router_;
};

Result<std::unique_ptr<App>> NewRouter(const Stores& stores);

}  // namespace quorvane::api
