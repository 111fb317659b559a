#pragma once
// The real router and handlers over a temporary host: HostPaths rooted in a
// scratch directory, every store there, a quiet logger, a small web tree,
// and a directory put first on PATH for stand-ins of programs that cannot
// run on this machine (systemctl). The suite runs in a private network
// namespace (tests/run-in-netns), so the firewall chain is real and harmless.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "access/firewall.hpp"
#include "access/security_settings.hpp"
#include "access/token_store.hpp"
#include "api/new_router.hpp"
#include "api/server/active_ports.hpp"
#include "core/logger.hpp"
#include "http/web_client.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"

namespace quorvane::testing {

// Stands in for the server writing the answer: what the answer held (a zone
// lock) is let go then.
inline http::Response asWritten(http::Response response) {
  response.heldUntilWritten.clear();
  return response;
}

inline const http::EmbeddedFile kWebFixture[] = {
    {"favicon.svg", "<svg/>"},
    {"index.html", "<!doctype html><title>Quorvane DNS Manager</title>"},
};

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("quorvane-api-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    paths = HostPaths::rootedAt(root);
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((root / "bin").string() + ":" + savedPath).c_str(), 1);
    devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    logger = log::Logger::NewWithFormat("", devNull, devNull);
  }

  void TearDown() override {
    app.reset();
    webhookStore.reset();
    ::setenv("PATH", savedPath.c_str(), 1);
    ::close(devNull);
    std::filesystem::remove_all(root);
  }

  // A config.env with these lines, then the store over it.
  void writeConfig(const std::string& text) {
    std::filesystem::create_directories(paths.serviceDir);
    std::ofstream(paths.configFile()) << text;
  }

  config::Store& openConfig() {
    auto opened = config::Store::Open("", paths);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    config = std::move(*opened);
    return *config;
  }

  // Opens every store over the scratch host, as start-up does.
  void openStores() {
    if (!config) openConfig();
    auto security = security::Store::Open(paths.securityFile());
    ASSERT_TRUE(security) << security.error().message;
    securityStore = std::move(*security);
    auto tokens = tokens::Store::Open(paths.tokensFile());
    ASSERT_TRUE(tokens) << tokens.error().message;
    tokenStore = std::move(*tokens);
    auditLog = std::make_unique<audit::Logger>(paths.auditLog());
    auto webhooks = webhooks::Store::Open(paths.webhooksFile());
    ASSERT_TRUE(webhooks) << webhooks.error().message;
    webhookStore = std::move(*webhooks);
    firewall = std::make_unique<firewall::Manager>(api::activePorts(*config));
  }

  Result<std::unique_ptr<api::App>> build() {
    if (!webhookStore) openStores();
    return api::NewRouter(api::Stores{*config, *logger, web, *securityStore, *tokenStore, *firewall,
                                      *auditLog, *webhookStore, paths});
  }

  // Builds with a valid secret and keeps the app.
  void start(const std::string& configText = "JWT_SECRET=test-secret-0123456789\n") {
    writeConfig(configText);
    auto built = build();
    ASSERT_TRUE(built) << built.error().message;
    app = std::move(*built);
  }

  http::Response call(std::string method, std::string target, std::string body = {}) {
    http::Request request =
        http::Request::make(std::move(method), std::move(target), std::move(body));
    request.clientAddress = "192.0.2.10";
    return asWritten(app->router().route(request));
  }

  // A stand-in program on PATH: a shell script with this body.
  void shim(const std::string& name, const std::string& script) {
    auto file = root / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  std::filesystem::path root;
  HostPaths paths;
  std::string savedPath;
  int devNull = -1;
  std::unique_ptr<log::Logger> logger;
  std::unique_ptr<config::Store> config;
  std::unique_ptr<security::Store> securityStore;
  std::unique_ptr<tokens::Store> tokenStore;
  std::unique_ptr<audit::Logger> auditLog;
  std::unique_ptr<webhooks::Store> webhookStore;
  std::unique_ptr<firewall::Manager> firewall;
  http::FileTree web{kWebFixture};
  std::unique_ptr<api::App> app;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace quorvane::testing
