/*
 * Builds, for each test, a router with the login, setup, security-settings and token endpoints
 * over stores opened in a temporary host. SetUp opens the config and stores first, then builds the
 * objects that borrow them, and registers the routes last. A test passes a request through send,
 * which routes it in-process and keeps the request's context for inspection. Handlers and clocks
 * read the fixture's members when they run, so a test steers time and firewall refusals by
 * assigning to those members between requests.
 */
#pragma once
// The access endpoints on a real router, wired as the route table wires
// them, over real stores in a temporary host. Clocks are fixed by the test.

#include <atomic>
#include <memory>
#include <vector>

#include "access/admin_account.hpp"
#include "access/security_settings.hpp"
#include "access/token_store.hpp"
#include "api/access/auth_handlers.hpp"
#include "api/access/security_handlers.hpp"
#include "api/access/token_handlers.hpp"
#include "api/guards/auth_guard.hpp"
#include "api/guards/security_guards.hpp"
#include "api/guards/trusted_proxies.hpp"
#include "api_fixture.hpp"
#include "observe/audit.hpp"

namespace quorvane::testing {

inline constexpr std::string_view kSecret = "test-secret-0123456789";
inline constexpr std::string_view kLegacyKey = "legacy-key-abcdef";

class AccessFixture : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    // Written before openConfig so that the secret is already in the file when it is opened.
    writeConfig("JWT_SECRET=" + std::string(kSecret) + "\n");
    openConfig();
    auto opened = security::Store::Open(paths.securityFile());
    ASSERT_TRUE(opened) << opened.error().message;
    settings = std::move(*opened);
    auto tokenStore = tokens::Store::Open(paths.tokensFile(), [this] { return wallNow(); });
    ASSERT_TRUE(tokenStore) << tokenStore.error().message;
    tokens = std::move(*tokenStore);
    auditLog = std::make_unique<audit::Logger>(paths.auditLog());
    account = std::make_unique<access::AdminAccount>(*config);
    usage = std::make_unique<api::UsageRecorder>(*tokens);
    // Reads steadySeconds at each call, so a test moves both rate limiters forward by raising that
    // one number, without sleeping.
    auto steady = [this] { return access::SteadyTime(std::chrono::seconds(steadySeconds.load())); };
    loginLimiter = api::newLoginLimiter(*settings, steady);
    apiLimiter = api::newAPILimiter(*settings, steady);
    // Dereferences tokens and usage, so both must be set by now. The admin hash comes through a
    // callback instead of a fixed string, which lets a password set during a test reach this same
    // authenticator.
    auto auth = std::make_shared<api::Authenticator>(
        api::Authenticator{*tokens,
                           {std::string(kLegacyKey), std::string(kSecret)},
                           *usage,
                           [this] { return config->Get("ADMIN_HASH"); },
                           [this] { return wallNow(); }});
    registerRoutes(auth);
  }

  // Runs even when an assertion in SetUp failed; resetting a null pointer does nothing. The router
  // goes first because its handlers share the authenticator built on usage.
  void TearDown() override {
    router.reset();
    usage.reset();
    ApiFixture::TearDown();
  }

  // Starts from a new Router, so a second call with another authenticator replaces the routes
  // instead of adding to them.
  void registerRoutes(std::shared_ptr<const api::Authenticator> auth) {
    router = std::make_unique<http::Router>();
    auto& r = *router;
    r.trustProxies(api::TrustedProxies(*settings));
    audit::Logger* log = auditLog.get();
    r.get("/auth/status", [this](http::Request& q) { return api::AuthStatus(*account, q); });
    r.post("/auth/login",
           [this, log](http::Request& q) { return api::Login(*account, log, q, wallNow()); },
           {api::AdminLoginIPRestrict(*settings), api::LoginRateLimit(*loginLimiter)});
    r.post("/setup/admin", [this](http::Request& q) { return api::SetupAdmin(*account, q); });
    // Routes on this group share the three guards; status, login and setup above stay outside it,
    // since they must answer callers who have no credentials yet.
    auto v1 = r.group("/api/v1", {api::APIKeyIPRestrict(*settings), api::APIRateLimit(*apiLimiter),
                                  api::AuthMiddleware(auth)});
    v1.post("/config/password",
            [this, log](http::Request& q) { return api::ChangePassword(*account, log, q); });
    v1.get("/security/settings",
           [this](http::Request& q) { return api::GetSecuritySettings(*settings, q); });
    v1.put("/security/settings", [this, log](http::Request& q) {
      return api::UpdateSecuritySettings(*settings, firewallApply(), log, q);
    });
    v1.get("/security/my-ip", [](http::Request& q) { return api::MyIP(q); });
    v1.get("/admin/tokens", [this](http::Request& q) { return api::ListTokens(*tokens, q); });
    v1.post("/admin/tokens",
            [this, log](http::Request& q) { return api::CreateToken(*tokens, log, q); });
    v1.del("/admin/tokens/:id",
           [this, log](http::Request& q) { return api::RevokeToken(*tokens, log, q); });
  }

  // Records what the firewall was asked to do instead of changing the host's tables.
  api::FirewallApply firewallApply() {
    return [this](bool enabled, const std::vector<std::string>& allowed) -> Result<void> {
      firewallCalls.push_back({enabled, allowed});
      // An empty firewallError accepts each call. With an error set and firewallRefuses at false,
      // switching off fails while switching on succeeds. The call was recorded above either way,
      // so refused calls are in firewallCalls too.
      bool refused = !firewallError.empty() && (!firewallRefuses || *firewallRefuses == enabled);
      if (refused) return fail(firewallError);
      return {};
    };
  }

  http::Response send(std::string method, std::string target, std::string body = {},
                      std::vector<std::pair<std::string, std::string>> headers = {},
                      std::string client = "192.0.2.10") {
    http::Request request =
        http::Request::make(std::move(method), std::move(target), std::move(body));
    request.clientAddress = std::move(client);
    for (auto& [name, value] : headers) request.headers.add(name, value);
    // Cleared before routing so that a context from an earlier request cannot be mistaken for this
    // one's.
    lastContext = {};
    auto response = asWritten(router->route(request));
    lastContext = request.context;
    return response;
  }

  SysNanos wallNow() const { return SysNanos(std::chrono::seconds(wallSeconds.load())); }

  // Asks for at most 100 entries; a failed read marks the test failed and yields an empty list.
  std::vector<audit::Entry> auditEntries() {
    auto entries = auditLog->Tail(100);
    EXPECT_TRUE(entries);
    return entries ? *entries : std::vector<audit::Entry>{};
  }

  struct FirewallCall {
    bool enabled;
    std::vector<std::string> allowed;
  };

  std::atomic<long long> wallSeconds{1700000000};
  std::atomic<long long> steadySeconds{1000};
  // Members are destroyed in reverse order: keep tokens declared before usage, which is built on
  // it, and router last of the owning pointers.
  std::unique_ptr<security::Store> settings;
  std::unique_ptr<tokens::Store> tokens;
  std::unique_ptr<audit::Logger> auditLog;
  std::unique_ptr<access::AdminAccount> account;
  std::unique_ptr<api::UsageRecorder> usage;
  std::unique_ptr<access::RateLimiter> loginLimiter, apiLimiter;
  std::unique_ptr<http::Router> router;
  std::vector<FirewallCall> firewallCalls;
  std::string firewallError;
  std::optional<bool> firewallRefuses;  // only calls that switch it this way fail; unset: all
  http::RequestContext lastContext;
};

}  // namespace quorvane::testing
