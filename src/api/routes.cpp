/*
 * Fills the router with the whole route table: the open routes, the guarded /api/v1 group, the
 * optional replication rows, the web client and the transport limits. Small closures adapt
 * handlers of different signatures to the router's single request argument, passing each the parts
 * of H it takes. They hold references to H, the file tree and the router, so these must outlive
 * request handling. The BIND status cache and the slot limits are created once here and shared by
 * the closures that use them.
 */
#include "api/routes.hpp"

#include "api/access/auth_handlers.hpp"
#include "api/access/firewall_handlers.hpp"
#include "api/access/security_handlers.hpp"
#include "api/access/ssl_handlers.hpp"
#include "api/access/token_handlers.hpp"
#include "api/admin/audit_handlers.hpp"
#include "api/admin/storage_handlers.hpp"
#include "api/admin/webhook_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/guards/slot_limit.hpp"
#include "api/meta/metrics_handler.hpp"
#include "api/meta/openapi_document.hpp"
#include "api/records/bulk_handlers.hpp"
#include "api/records/record_handlers.hpp"
#include "api/records/trash_handlers.hpp"
#include "api/replication/replication_routes.hpp"
#include "api/server/bind_handlers.hpp"
#include "api/server/bind_options_handlers.hpp"
#include "api/server/bind_status_cache.hpp"
#include "api/server/health.hpp"
#include "api/server/setup_handlers.hpp"
#include "api/tools/analytics_handlers.hpp"
#include "api/tools/lookup_handlers.hpp"
#include "api/zones/dnssec_handlers.hpp"
#include "api/zones/history_handlers.hpp"
#include "api/zones/import_handlers.hpp"
#include "api/zones/template_handlers.hpp"
#include "api/zones/update_key_handlers.hpp"
#include "api/zones/zone_defaults_handlers.hpp"
#include "api/zones/zone_handlers.hpp"

namespace quorvane::api {
namespace {

// 64 shifted left by 10 is 65536 bytes, or 64 KiB.
constexpr std::uint64_t kOpenBodyLimit = 64u << 10;
// Set-up log streams: a wizard needs one, a reload briefly two.
constexpr std::size_t kSetupStreamsPerClient = 2;
// The total over all clients: with two streams each, four clients fill it.
constexpr std::size_t kSetupStreamsAtOnce = 8;

}  // namespace

void registerRoutes(http::Router& router, H& h, const http::FileTree& web,
                    const RouteGuards& guards) {
  using http::Request;
  // Called with a handler, returns the closure the router stores. Because h is itself a reference,
  // capturing it refers to the H object, not to this function's parameter, so the closure stays
  // valid after the return for as long as H exists.
  auto bound = [&h](auto handler) {
    return [&h, handler](Request& request) { return handler(h, request); };
  };
  // Zone and record handlers get the zone service alone.
  auto zoned = [&zones = h.Zones](auto handler) {
    return [&zones, handler](Request& request) { return handler(zones, request); };
  };
  // A function, not a value: it is called per request, so Login gets the time of the attempt and
  // not that of registration.
  auto now = [] { return Timestamp::nowUTC().instant; };
  // Lets UpdateSecuritySettings apply the firewall without being handed the firewall object or H.
  auto applyFirewall = [&h](bool enabled, const std::vector<std::string>& allowed) {
    return h.Firewall.EnsureAndApply(enabled, allowed);
  };

  // Open routes. Their costly parts are shared or capped: BIND's status is
  // asked at most once per couple of seconds, a client follows only a few
  // set-up logs at once, and only a few lookups wait on dig together.
  auto bindStatus = std::make_shared<BindStatusCache>([&bind = h.Bind] { return bind.Status(); });
  // Created once, outside the handlers, because the counts only mean something when requests share
  // them. A limit made inside a handler would start empty each time.
  auto setupStreams = SlotLimit::create(kSetupStreamsAtOnce, kSetupStreamsPerClient);
  auto lookups = SlotLimit::create(kLookupsAtOnce);
  router.get("/health", [&h, bindStatus](Request& r) { return Health(h, *bindStatus, r); });
  router.get("/auth/status", [&h](Request& r) { return AuthStatus(h.Admin, r); });
  router.post(
      "/auth/login", [&h, now](Request& r) { return Login(h.Admin, h.Audit, r, now()); },
      guards.login);
  router.get("/setup/status", bound(SetupStatus));
  // No guard chain is passed; the handler gets the authenticator and checks its own request. The
  // pointer is copied into the closure and dereferenced on each call, so it must not be null.
  router.post("/setup/run", [&h, auth = guards.auth](Request& r) { return SetupRun(h, *auth, r); });
  router.get(
      "/setup/logs", [&h, setupStreams](Request& r) { return SetupLogs(h, *setupStreams, r); },
      guards.setup);
  router.post("/setup/admin", [&h](Request& r) { return SetupAdmin(h.Admin, r); });
  router.get("/setup/validate-mount", bound(ValidateMountPoint), guards.setup);
  router.get("/setup/detect-ip", bound(DetectServerIP), guards.setup);
  // The metrics pointer is looked up at scrape time, not now, so it may be set after registration
  // but must be there by the first scrape.
  router.get(
      "/metrics", [&router](Request&) { return MetricsScrape(*router.metrics()); }, guards.metrics);

  // Everything under /api/v1: address restriction, rate limit, authentication.
  auto api = router.group("/api/v1", guards.api);
  api.get("/openapi.json", OpenAPIDocument);
  api.get("/zones", zoned(ListZones));
  api.post("/zones", zoned(CreateZone));
  api.get("/zones/:id", zoned(GetZone));
  api.put("/zones/:id", zoned(UpdateZone));
  api.del("/zones/:id", zoned(DeleteZone));
  api.get("/zones/:id/export", zoned(ExportZone));
  api.get("/zones/:id/deleted-records", zoned(ListDeletedRecords));
  api.post("/zones/:id/deleted-records/:rid/restore", zoned(RestoreDeletedRecord));
  api.get("/zones/:id/history", zoned(ListZoneHistory));
  api.get("/zones/:id/history/:version", zoned(GetZoneVersion));
  api.get("/zones/:id/history/:version/diff", zoned(DiffZoneVersions));
  api.post("/zones/:id/history/:version/revert", zoned(RevertZoneVersion));
  // The update-key handlers take the whole H, not just the zone service, hence bound where the
  // neighbouring zone rows use zoned.
  api.get("/zones/:id/update-keys", bound(ListUpdateKeys));
  api.post("/zones/:id/update-keys", bound(CreateUpdateKey));
  api.del("/zones/:id/update-keys/:key", bound(DeleteUpdateKey));
  api.get("/records", zoned(ListRecords));
  api.post("/records", zoned(CreateRecord));
  // No POST row takes /records/:id, so "bulk" and "bulk-delete" cannot be mistaken for a record
  // id. A new POST on that pattern would have to keep them apart.
  api.post("/records/bulk", zoned(BulkCreateRecords));
  api.post("/records/bulk-delete", zoned(BulkDeleteRecords));
  api.put("/records/:id", zoned(UpdateRecord));
  api.del("/records/:id", zoned(DeleteRecord));
  api.get("/admin/audit-log", [&h](Request& r) { return GetAuditLog(h.Audit, r); });
  // Asks through h.Bind directly, not through the cached status that /health shares.
  api.get("/bind/status", [&h](Request& r) { return GetBindStatus(h.Bind, r); });
  api.post("/bind/reload", [&h](Request& r) { return ReloadBind(h.Bind, h.Audit, r); });
  api.post("/bind/restart", [&h](Request& r) { return RestartBind(h.Bind, h.Audit, r); });
  api.post("/admin/restart-manager",
           [&h](Request& r) { return RestartManager(h.Log, h.Audit, r); });
  api.post("/config/password", [&h](Request& r) { return ChangePassword(h.Admin, h.Audit, r); });
  api.get("/settings/ssl/status", [&h](Request& r) { return SettingsSSLStatus(h.Config, r); });
  api.post("/settings/ssl/generate",
           [&h](Request& r) { return SettingsSSLGenerate(h.Config, h.paths, r); });
  api.put("/settings/ssl/config", [&h](Request& r) { return SettingsSSLConfig(h.Config, r); });
  api.get("/settings/zone-defaults", bound(GetZoneDefaults));
  api.put("/settings/zone-defaults", bound(UpdateZoneDefaults));
  // The same handler as /setup/detect-ip, here behind the API group's guards, not the set-up
  // chain.
  api.get("/settings/zone-defaults/detect-ip", bound(DetectServerIP));
  api.get("/settings/history", [&h](Request& r) { return GetHistorySettings(h.Config, r); });
  api.put("/settings/history", [&h](Request& r) { return UpdateHistorySettings(h.Config, r); });
  api.get("/analytics/types", bound(AnalyticsTypes));
  api.get("/analytics/queries", bound(AnalyticsQueries));
  api.get("/analytics/tail", bound(AnalyticsTail));
  api.get("/system/events", bound(SystemEvents));
  // Reading the DNSSEC state takes H, while switching it on or off goes through the zone service.
  api.get("/dnssec/:zone", bound(DNSSECStatus));
  api.post("/dnssec/:zone", zoned(DNSSECEnable));
  api.del("/dnssec/:zone", zoned(DNSSECDisable));
  api.get("/security/settings", [&h](Request& r) { return GetSecuritySettings(h.Security, r); });
  // Captures its own copy of applyFirewall, since the local one is gone when requests arrive.
  api.put("/security/settings", [&h, applyFirewall](Request& r) {
    return UpdateSecuritySettings(h.Security, applyFirewall, h.Audit, r);
  });
  api.get("/security/firewall/status", [&h](Request& r) { return FirewallStatus(h.Firewall, r); });
  api.get("/security/my-ip", [](Request& r) { return MyIP(r); });
  api.get("/admin/tokens", [&h](Request& r) { return ListTokens(h.Tokens, r); });
  api.post("/admin/tokens", [&h](Request& r) { return CreateToken(h.Tokens, h.Audit, r); });
  api.del("/admin/tokens/:id", [&h](Request& r) { return RevokeToken(h.Tokens, h.Audit, r); });
  api.get("/admin/bind-options", bound(GetBindOptions));
  api.put("/admin/bind-options", bound(UpdateBindOptions));
  // h.Webhooks is a pointer dereferenced on each request, with no check here, so it must be set
  // before requests are served.
  api.get("/admin/webhooks", [&h](Request& r) { return ListWebhooks(*h.Webhooks, r); });
  api.post("/admin/webhooks", [&h](Request& r) { return CreateWebhook(*h.Webhooks, h.Audit, r); });
  api.del("/admin/webhooks/:id",
          [&h](Request& r) { return DeleteWebhook(*h.Webhooks, h.Audit, r); });
  api.post("/admin/webhooks/:id/test", [&h](Request& r) { return TestWebhook(*h.Webhooks, r); });
  api.get("/templates", [&h](Request& r) { return ListTemplates(h.Templates, r); });
  api.post("/templates", [&h](Request& r) { return CreateTemplate(h.Templates, r); });
  api.del("/templates/:id", [&h](Request& r) { return DeleteTemplate(h.Templates, r); });
  // Lookups draw on the one limit created above; the closure's copy keeps it alive.
  api.post("/admin/lookup", [lookups](Request& r) { return Lookup(*lookups, r); });
  api.post("/admin/import-scan", zoned(ImportScan));
  api.post("/admin/import-apply", zoned(ImportApply));
  api.post("/admin/import-text", zoned(ImportText));
  api.get("/config", bound(GetConfig));
  api.put("/config", bound(UpdateConfig));
  api.get("/admin/mounts", bound(ListMounts));
  api.post("/admin/migrate-mount", bound(MigrateMountPoint));
  api.get("/admin/backup", bound(Backup));
  // Without replication these rows are not registered, and their paths end in the fallback's 404.
  // The BIND user is copied into the handlers here, so a later change to the profile does not
  // reach them.
  if (h.Replication)
    registerReplicationRoutes(
        api, std::make_shared<ReplicationHandlers>(
                 ReplicationHandlers{*h.Replication, h.Zones, h.Audit, h.Bind.profile().BindUser}));

  // The web client: "/" and every path no route matches, except under /api/,
  // where a script must see that the endpoint does not exist.
  router.get("/", [&web](Request&) { return http::serveIndex(web); });
  // Tests for "/api" itself and for the prefix "/api/", not for "/api" as a bare prefix:
  // /api/v2/zones gets the JSON 404, while /apiary still gets the web client.
  router.setFallback([&web](Request& request) {
    if (request.path == "/api" || request.path.starts_with("/api/"))
      return answerCode(404, "not found", "NOT_FOUND");
    return http::serveWebClient(web, request);
  });

  // Transport limits: the open routes take small bodies, so an anonymous
  // client cannot park megabytes; /health answers even when every handler is busy.
  router.limitBodies("/auth/", kOpenBodyLimit);
  router.limitBodies("/setup/", kOpenBodyLimit);
  router.limitBodies("/metrics", kOpenBodyLimit);
  // Paths that match no route have no row of their own above, so they need this limit of the same
  // size.
  router.limitUnroutedBodies(kOpenBodyLimit);
  router.markExpress("GET", "/health");
  // A scrape reads counters only; monitoring must see a saturated service.
  router.markExpress("GET", "/metrics");
}

}  // namespace quorvane::api
