#include "api/zones/import_handlers.hpp"

#include <boost/json/object.hpp>
#include <map>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/zones/change_step.hpp"
#include "api/zones/zone_steps.hpp"
#include "sys/text.hpp"
#include "zones/validation.hpp"
#include "zones/zone_import.hpp"
#include "zones/zone_import_json.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::api {
namespace {

constexpr std::string_view kImportAction = "IMPORT_ZONES";

zones::ScanChecks scanChecks(H& h, const std::filesystem::path& mount) {
  return {.declaredByBind = [&h, mount](std::string_view zone) -> std::optional<std::string> {
    auto where = h.checkDeclaration(mount, zone).existing;
    if (!where) return std::nullopt;
    return declaredByBindText(zone, *where);
  }};
}

// One requested name's result text; the zone is replaced under its lock.
std::string applyRequested(const std::map<std::string, const zones::ScanResult*, std::less<>>& scan,
                           const std::string& name, const std::filesystem::path& mount,
                           std::size_t& imported) {
  auto found = scan.find(name);
  if (found == scan.end()) return "error: not found in scan";
  const zones::ScanResult& result = *found->second;
  if (result.status == zones::ImportStatus::Invalid)
    return "error: invalid zone (" + result.checkzoneOutput + ")";
  auto lock = zones::LockZone(name);
  auto applied = zones::ApplyOne(result.file, mount, name);
  if (!applied) return "error: " + applied.error().message;
  ++imported;
  return "ok";
}

}  // namespace

http::Response ImportScan(H& h, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  auto directory =
      body ? body->text("directory") : Result<std::string>(std::unexpected(body.error()));
  if (!directory) return answer(400, errResp("invalid request", directory.error()));
  if (directory->empty()) return answer(400, errResp("directory is required", ""));
  auto mount = h.mountPoint();
  auto scanned = zones::Scan(*directory, mount, scanChecks(h, mount));
  if (!scanned) return answer(400, errResp("scan failed", scanned.error()));
  return answerValue(200, zones::toJson(*scanned));
}

http::Response ImportApply(H& h, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return answer(400, errResp("invalid request", body.error()));
  auto directory = body->text("directory");
  if (!directory) return answer(400, errResp("invalid request", directory.error()));
  auto names = body->textList("zones");
  if (!names) return answer(400, errResp("invalid request", names.error()));
  if (directory->empty()) return answer(400, errResp("directory is required", ""));
  if (names->empty()) return answer(400, errResp("zones array is empty", ""));

  auto storage = zones::ShareStorage();
  auto mount = h.mountPoint();
  // Applied from a fresh scan: the files may have changed since the last one.
  auto scanned = zones::Scan(*directory, mount, scanChecks(h, mount));
  if (!scanned) return answer(400, errResp("scan failed", scanned.error()));
  std::map<std::string, const zones::ScanResult*, std::less<>> byName;
  for (const auto& result : scanned->zones) byName.emplace(result.name, &result);

  boost::json::object results;
  std::size_t imported = 0;
  for (const auto& name : *names) results[name] = applyRequested(byName, name, mount, imported);
  ZoneEdit edit{.auditAction = std::string(kImportAction),
                .audit = {.detail = zones::FormatRange(names->size(), imported, 0, 0)},
                .answer = [&](const std::vector<std::string>& warnings) {
                  boost::json::object out{{"results", results}, {"imported", imported}};
                  addWarnings(out, warnings);
                  return answer(200, out);
                }};
  if (imported == 0) {
    h.audit(request, edit.auditAction, std::move(edit.audit));
    return edit.answer({});
  }
  if (auto synced = h.syncZonesConf(mount); !synced) {
    h.Log.Error("ImportApply syncZonesConf: {}", synced.error().message);
    results["__zones_conf"] = "error: " + synced.error().message;
  }
  return finishChange(h, request, "", ZoneScope::Everything, "ImportApply", std::move(edit));
}

http::Response ImportText(H& h, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return answer(400, errResp("invalid request", body.error()));
  auto sent = body->text("name");
  auto content = body->text("content");
  if (!sent) return answer(400, errResp("invalid request", sent.error()));
  if (!content) return answer(400, errResp("invalid request", content.error()));
  if (sys::trimSpace(*sent).empty()) return answer(400, errResp("zone name is required", ""));
  auto name = validation::ZoneName(*sent);
  if (!name) return answer(400, errResp("invalid zone name", name.error(), "ZONE_INVALID_NAME"));
  if (sys::trimSpace(*content).empty())
    return answer(400, errResp("zone file content is required", ""));

  auto storage = zones::ShareStorage();
  auto mount = h.mountPoint();
  LockedZone locked{zones::LockZone(*name), {}};
  return answerHoldingLock(std::move(locked), [&](const LockedZone&) -> http::Response {
    if (auto where = h.checkDeclaration(mount, *name).existing)
      return zoneDeclaredByBind(*name, *where);
    auto applied = zones::ApplyText(*name, *content, mount);
    if (!applied && !applied.error().refusal.empty())
      return answer(400, errResp("invalid zone file", applied.error().refusal));
    if (!applied) return answer(500, errResp("import failed", applied.error().error));
    if (auto synced = h.syncZonesConf(mount); !synced)
      return answer(500, errResp("zones.conf sync failed", synced.error()));
    ZoneEdit edit{.auditAction = std::string(kImportAction),
                  .audit = {.zone = *name, .detail = "paste import"},
                  .answer = [&](const std::vector<std::string>& warnings) {
                    boost::json::object out{{"zone", *name}, {"message", "zone imported"}};
                    addWarnings(out, warnings);
                    return answer(200, out);
                  }};
    edit.records.resize(applied->records);  // the reload goes by the zone's size
    // A new zone must be declared; a replaced one only has its file reloaded.
    return finishChange(h, request, *name,
                        applied->replaced ? ZoneScope::File : ZoneScope::Declarations, "ImportText",
                        std::move(edit));
  });
}

}  // namespace quorvane::api
