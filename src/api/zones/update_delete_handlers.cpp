// PUT and DELETE /api/v1/zones/:id. Both hold the zone's lock from before
// the existence check until the answer is built.

#include <boost/json/object.hpp>

#include "api/admin/webhook_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/zones/change_step.hpp"
#include "api/zones/zone_handlers.hpp"
#include "api/zones/zone_steps.hpp"
#include "core/json.hpp"
#include "zones/metadata.hpp"
#include "zones/model_json.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_locks.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

Result<zones::UpdateZoneRequest> bindUpdate(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(value.error());
  return zones::updateZoneRequestFromJson(*value);
}

std::string withoutTrailingDot(std::string name) {
  if (name.ends_with('.')) name.pop_back();
  return name;
}

void stripApexNS(zones::Records& records) {
  std::erase_if(records, [](const zones::DNSRecord& record) {
    return record.Type == "NS" && (record.Name == "@" || record.Name.empty());
  });
}

// use_defaults: the default name servers replace the apex NS records and
// the first becomes the SOA primary; the default mailbox fills an empty one.
std::optional<http::Response> applyDefaults(const std::filesystem::path& mount,
                                            zones::UpdateZoneRequest& input,
                                            zones::Records& records) {
  auto defaults = zones::LoadZoneDefaults(mount);
  if (!defaults) return answer(500, errResp("failed to load zone defaults", defaults.error()));
  if (defaults->Nameservers.empty()) return noZoneDefaults();
  input.Nameserver = defaults->Nameservers.front();
  if (input.AdminEmail.empty()) input.AdminEmail = defaults->AdminEmail;
  stripApexNS(records);
  for (const auto& ns : defaults->Nameservers)
    records.push_back({{.Name = "@", .Type = "NS", .Value = withoutTrailingDot(ns), .TTL = 3600}});
  return std::nullopt;
}

// Every zone on disk but the one going away, declared as master.
Result<std::vector<zones::Zone>> declarationsWithout(const std::filesystem::path& mount,
                                                     const std::string& gone) {
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::vector<zones::Zone> kept;
  for (auto& name : *names)
    if (name != gone) kept.push_back({.Name = std::move(name), .Type = "master"});
  return kept;
}

}  // namespace

http::Response UpdateZone(H& h, http::Request& request) {
  auto mount = h.mountPoint();
  std::string id = request.param("id");
  // Bound before the lock is worth taking; a missing zone still answers 404 first.
  auto input = bindUpdate(request.body);
  ChangeTexts texts{.caller = "UpdateZone",
                    .readFailed = "failed to update zone",
                    .writeFailed = "failed to update zone"};
  using ChangeResult = std::expected<ZoneEdit, http::Response>;
  return changeExistingZone(h, request, id, texts, [&](zones::Records records) -> ChangeResult {
    if (!input) return std::unexpected(invalidRequest(input.error()));
    if (auto ok = checkDefaultTTL(input->DefaultTTL); !ok)
      return std::unexpected(invalidRequest(ok.error()));
    if (input->UseDefaults) {
      if (auto refused = applyDefaults(mount, *input, records)) return std::unexpected(*refused);
    }
    if (auto ok = checkSOAFields(input->Nameserver, input->AdminEmail); !ok)
      return std::unexpected(invalidRequest(ok.error()));
    std::string name = zones::canonicalZoneName(id);
    return ZoneEdit{.records = h.applyAutoGlue(std::move(records), name).first,
                    .settings = {.Description = input->Description,
                                 .Nameserver = input->Nameserver,
                                 .AdminEmail = input->AdminEmail,
                                 .DefaultTTL = input->DefaultTTL},
                    .auditAction = "UPDATE_ZONE",
                    .audit = {.zone = id},
                    .answer = [](const auto& warnings) {
                      boost::json::object body{{"message", "zone updated"}};
                      addWarnings(body, warnings);
                      return answer(200, body);
                    }};
  });
}

http::Response DeleteZone(H& h, http::Request& request) {
  auto storage = zones::ShareStorage();
  auto mount = h.mountPoint();
  std::string id = request.param("id");
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone&) -> http::Response {
    std::string name = zones::canonicalZoneName(id);
    {
      // Scan, declaration rewrite and removal under one zones.conf lock: a
      // create in another zone must neither be left out of the rewrite nor
      // see this zone half removed and declare it again.
      auto confLock = zones::LockZonesConf();
      auto kept = declarationsWithout(mount, name);
      if (!kept) return answer(500, errResp("scan failed", kept.error()));
      // Undeclared first, so BIND is never asked to load a zone whose file is gone.
      if (auto ok = zones::UpdateZonesConf(mount, *kept); !ok)
        return answer(500, errResp("failed to update zones.conf", ok.error()));
      if (auto ok = zones::DeleteZone(mount, name); !ok)
        return answer(500, errResp("zones.conf updated but file delete failed", ok.error()));
    }
    // The zone is gone either way; a stale entry is reported, not answered.
    if (auto ok = zones::RemoveZoneMeta(mount, name); !ok)
      h.Log.Error("DeleteZone metadata {}: {}", name, ok.error().message);

    h.audit(request, "DELETE_ZONE", {.zone = id});
    dispatchChange(h.Webhooks, request, "zone.deleted", id);
    boost::json::object body{{"message", "zone deleted"}};
    if (auto failed = h.reconfigureBind("DeleteZone"); !failed.empty()) body["warning"] = failed;
    return answer(200, body);
  });
}

}  // namespace quorvane::api
