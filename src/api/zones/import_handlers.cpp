/*
 * Scans a host directory for zone files, imports the chosen ones, and imports a single zone from
 * pasted text. ImportScan only reports; ImportApply scans again, indexes the results by name, runs
 * applyRequested for each requested name, then syncs zones.conf and finishes once for the whole
 * batch. One zone's failure becomes its result text and does not stop the others, so the answer is
 * 200 even when nothing was imported. ImportText checks the name and content and leaves the import
 * to service.importText.
 */
#include "api/zones/import_handlers.hpp"

#include <boost/json/object.hpp>
#include <map>

#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "sys/text.hpp"
#include "zones/validation.hpp"
#include "zones/zone_import.hpp"
#include "zones/zone_import_files.hpp"
#include "zones/zone_import_json.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::api {
namespace {

constexpr std::string_view kImportAction = "IMPORT_ZONES";

zones::ScanChecks scanChecks(ZoneService& service, const std::filesystem::path& mount) {
  // The callback refers to service but holds its own copy of mount, so service must outlive the
  // returned checks.
  return {.declaredByBind = [&service, mount](std::string_view zone) -> std::optional<std::string> {
            auto where = service.checkDeclaration(mount, zone).existing;
            if (!where) return std::nullopt;
            return declaredByBindText(zone, *where);
          },
          .checkNames = service.checkNamesPolicy()};
}

// One requested name's result text; the zone is replaced under its lock.
// Its zone history keeps the file it replaces and the imported one.
std::string applyRequested(ZoneService& service, const Actor& actor,
                           const std::map<std::string, const zones::ScanResult*, std::less<>>& scan,
                           const std::string& name, const std::filesystem::path& mount,
                           std::string_view checkNames, std::size_t& imported) {
  auto found = scan.find(name);
  if (found == scan.end()) return "error: not found in scan";
  const zones::ScanResult& result = *found->second;
  // Only Invalid stops a zone here; a result with any other status goes on to be applied.
  if (result.status == zones::ImportStatus::Invalid)
    return "error: invalid zone (" + result.checkzoneOutput + ")";
  // Held until this function returns, so the keeping of the old file, the replacement and the
  // keeping of the new one are one step for this zone. A batch holds one zone's lock at a time.
  auto lock = zones::LockZone(name);
  // Must come before ApplyOne: once the file is replaced, an edit made to it from outside could no
  // longer be kept.
  service.keepOutsideEdit(name);
  auto applied = zones::ApplyOne(result.file, mount, name, checkNames);
  if (!applied) return "error: " + applied.error().message;
  service.keepCommitted(name, kImportAction, actor);  // a failure is logged there
  // Counted only after the file was replaced; ImportApply skips the zones.conf sync when this
  // stays 0.
  ++imported;
  return "ok";
}

}  // namespace

http::Response ImportScan(ZoneService& service, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  // An unparsed body and a directory that cannot be taken from it end in one Result, so a single
  // check answers both.
  auto directory =
      body ? body->text("directory") : Result<std::string>(std::unexpected(body.error()));
  if (!directory) return invalidRequest(directory.error());
  if (directory->empty())
    return errorAnswer("directory is required", Error{"", ErrorKind::Invalid});
  if (auto usable = zones::checkPathInput(*directory); !usable)
    return errorAnswer("invalid directory", usable.error());
  auto mount = service.mountPoint();
  auto scanned = zones::Scan(*directory, mount, scanChecks(service, mount));
  // A directory that cannot be scanned is the caller's to fix.
  if (!scanned) return errorAnswer("scan failed", asKind(ErrorKind::Invalid, scanned.error()));
  return answerValue(200, zones::toJson(*scanned));
}

http::Response ImportApply(ZoneService& service, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return invalidRequest(body.error());
  auto directory = body->text("directory");
  if (!directory) return invalidRequest(directory.error());
  auto names = body->textList("zones");
  if (!names) return invalidRequest(names.error());
  if (directory->empty())
    return errorAnswer("directory is required", Error{"", ErrorKind::Invalid});
  if (names->empty()) return errorAnswer("zones array is empty", Error{"", ErrorKind::Invalid});
  if (auto usable = zones::checkPathInput(*directory); !usable)
    return errorAnswer("invalid directory", usable.error());

  // Taken before the mount point is read and held until the function returns. Zone locks are taken
  // inside it, so the order is storage first, then zone.
  auto storage = zones::ShareStorage();
  auto mount = service.mountPoint();
  // Applied from a fresh scan: the files may have changed since the last one.
  auto scanned = zones::Scan(*directory, mount, scanChecks(service, mount));
  if (!scanned) return errorAnswer("scan failed", asKind(ErrorKind::Invalid, scanned.error()));
  // Points into scanned->zones, so scanned must stay alive and unchanged while byName is in use.
  // Should a name occur twice, emplace keeps the first result.
  std::map<std::string, const zones::ScanResult*, std::less<>> byName;
  for (const auto& result : scanned->zones) byName.emplace(result.name, &result);

  boost::json::object results;
  std::size_t imported = 0;
  // Read once, so every zone of the batch is applied under the same policy.
  std::string checkNames = service.checkNamesPolicy();
  Actor actor = actorOf(request);
  for (const auto& name : *names)
    results[name] = applyRequested(service, actor, byName, name, mount, checkNames, imported);
  // Built after the loop because its detail text needs the final count of imported zones.
  ZoneEdit edit{.auditAction = std::string(kImportAction),
                .audit = {.detail = zones::FormatRange(names->size(), imported, 0, 0)}};
  // Captures results by reference, so the "__zones_conf" entry added further down still reaches
  // the answer.
  auto answerWith = [&](const std::vector<std::string>& warnings) {
    boost::json::object out{{"results", results}, {"imported", imported}};
    addWarnings(out, warnings);
    return answer(200, out);
  };
  // No zone file changed, so there is nothing to sync or finish, but the attempt is still audited.
  if (imported == 0) {
    service.audit(actor, edit.auditAction, std::move(edit.audit));
    return answerWith({});
  }
  // The zone files are already replaced at this point, so a failure is logged and shown beside the
  // zone results, and finish still runs.
  if (auto synced = service.syncZonesConf(mount); !synced) {
    service.logger().Error("ImportApply syncZonesConf: {}", synced.error().message);
    results["__zones_conf"] = "error: " + synced.error().message;
  }
  // No single zone is named: the batch is finished under an empty name with the scope Everything.
  Committed done = service.finish(actor, "", ZoneScope::Everything, "ImportApply", std::move(edit));
  return answerWith(done.warnings);
}

http::Response ImportText(ZoneService& service, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return invalidRequest(body.error());
  auto sent = body->text("name");
  auto content = body->text("content");
  if (!sent) return invalidRequest(sent.error());
  if (!content) return invalidRequest(content.error());
  // Checked ahead of ZoneName so that a blank name gets its own message and not the general one
  // for invalid names.
  if (sys::trimSpace(*sent).empty())
    return errorAnswer("zone name is required", Error{"", ErrorKind::Invalid});
  // From here on the validated *name is used, both for the import and in the answer, and no longer
  // the text as sent.
  auto name = validation::ZoneName(*sent);
  if (!name)
    return errorAnswer("invalid zone name", asKind(ErrorKind::Invalid, name.error()),
                       "ZONE_INVALID_NAME");
  if (sys::trimSpace(*content).empty())
    return errorAnswer("zone file content is required", Error{"", ErrorKind::Invalid});

  auto outcome = service.importText(actorOf(request), *name, *content);
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    boost::json::object out{{"zone", *name}, {"message", "zone imported"}};
    addWarnings(out, warnings);
    return answer(200, out);
  });
}

}  // namespace quorvane::api
