// The zone service's changes of the zone list itself: create, delete,
// DNSSEC switching (it changes the declarations) and the pasted import.

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>

#include "api/zones/bind_write_access.hpp"
#include "api/zones/dynamic_zone_step.hpp"
#include "api/zones/import_replace.hpp"
#include "api/zones/zone_scope_check.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "sys/dir_access.hpp"
#include "zones/metadata.hpp"
#include "zones/zone_import.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

// Handed to commitFile by create, as the advice to go with a refusal.
constexpr std::string_view kNameServerHint =
    "Give the name server's address (Name server address), choose a name server outside the "
    "zone, or set Configuration → Zone defaults with name servers and this server's address.";

Refusal declaredByBind(std::string_view zone, std::string_view where) {
  return refusal("zone already exists", Error{declaredByBindText(zone, where), ErrorKind::Conflict},
                 "ZONE_EXISTS");
}

// Every zone on disk but the one going away, declared as master.
Result<std::vector<zones::Zone>> declarationsWithout(const std::filesystem::path& mount,
                                                     const std::string& gone) {
  // The list comes from the zone files, not from the old zones.conf, so a rewrite from it also
  // declares a zone that was missing there.
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::vector<zones::Zone> kept;
  for (auto& name : *names)
    if (name != gone) kept.push_back({.Name = std::move(name), .Type = "master"});
  return kept;
}

}  // namespace

ZoneOutcome ZoneService::create(const Actor& actor, NewZone fresh) {
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  const std::string name = fresh.zone.Name;
  if (auto refused = zoneWideRefusal(actor, name)) return std::unexpected(std::move(*refused));
  // Locked before the existence check; otherwise two creates of one name could both find it free
  // and both write.
  auto guard = zones::LockZone(name);
  if (zones::ZoneExists(mount, name))
    return std::unexpected(
        refusal("zone already exists", Error{name, ErrorKind::Conflict}, "ZONE_ALREADY_EXISTS"));
  // The zone does not exist at this point, so this call serves to drop the history an earlier zone
  // of the same name left behind.
  keepOutsideEdit(name);
  bind::DeclarationCheck declaration = checkDeclaration(mount, name);
  // BIND may already declare the name although no zone file exists here. That is refused before
  // anything is written.
  if (declaration.existing) {
    if (metrics_) metrics_->failed(metrics::BindCheck::Config).inc();
    return std::unexpected(declaredByBind(name, *declaration.existing));
  }
  // Without defaults the writer emits the apex NS for the SOA name server;
  // only its glue, if the name server lies in the zone, is written here.
  // Records given without defaults are the name server's address already.
  if (!fresh.useDefaults && !fresh.zone.Nameserver.empty() && fresh.records.empty()) {
    zones::Records ns{{{.Name = "@", .Type = "NS", .Value = fresh.zone.Nameserver, .TTL = 3600}}};
    auto [glued, warnings] = applyAutoGlue(std::move(ns), name);
    for (auto& record : glued)
      if (record.Type == "A") fresh.records.push_back(std::move(record));
    fresh.warnings = std::move(warnings);
  }

  zones::Zone written = fresh.zone;
  auto committed = commitFile(written, fresh.records, "failed to create zone", kNameServerHint);
  if (!committed) return std::unexpected(std::move(committed.error()));
  if (auto synced = syncZonesConf(mount); !synced) {
    log_.Error("CreateZone syncZonesConf: {} — rolling back zone file", synced.error().message);
    auto removed = zones::DeleteZone(mount, name);
    // Called whether or not the delete worked, since the file was added and perhaps removed again.
    zoneListChanged();
    if (!removed) {
      log_.Error("CreateZone rollback: {}", removed.error().message);
      // Both messages are joined, because the new file is still there and someone has to remove it
      // by hand; the kind stays that of the first failure.
      return std::unexpected(refusal(
          "failed to update zones.conf; removing the new zone file failed too",
          Error{synced.error().message + "; " + removed.error().message, synced.error().kind}));
    }
    if (metrics_) metrics_->tally.forget(name);
    return std::unexpected(fault("failed to update zones.conf (zone rolled back)", synced.error()));
  }
  ZoneEdit edit{.auditAction = "CREATE_ZONE",
                .audit = {.zone = name},
                .event = webhooks::Event{.event = "zone.created"},
                .warnings = std::move(fresh.warnings)};
  // The result of the earlier declaration check is reused: the narrower scope is chosen only if
  // that check passed.
  ZoneScope scope = declaration.passed ? ZoneScope::CheckedDeclarations : ZoneScope::Declarations;
  Committed done = finish(actor, name, scope, "CreateZone", std::move(edit));
  done.lock = keep(std::move(guard));
  return done;
}

// Takes the zone out of zones.conf first, then deletes its file, then clears what else is kept
// under its name. Failures up to the delete are answered as errors; later ones are logged or added
// as warnings, because the zone can no longer be brought back.
ZoneOutcome ZoneService::remove(const Actor& actor, std::string_view id) {
  if (auto refused = zoneWideRefusal(actor, id)) return std::unexpected(std::move(*refused));
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::unexpected(std::move(locked.error()));
  // The canonical spelling is used for files, metadata and keys, while the caller's id goes to the
  // audit entry and to finish.
  std::string name = zones::canonicalZoneName(id);
  {
    // Scan, declaration rewrite and removal under one zones.conf lock: a
    // create in another zone must neither be left out of the rewrite nor
    // see this zone half removed and declare it again.
    auto confLock = zones::LockZonesConf();
    auto kept = declarationsWithout(mount, name);
    if (!kept) return std::unexpected(fault("scan failed", kept.error()));
    // Undeclared first, so BIND is never asked to load a zone whose file is gone.
    if (auto ok = writeDeclarations(mount, *kept); !ok)
      return std::unexpected(fault("failed to update zones.conf", ok.error()));
    auto deleted = zones::DeleteZone(mount, name);
    // Called before the result is looked at, so a failed delete is followed by it too.
    zoneListChanged();
    if (!deleted)
      return std::unexpected(fault("zones.conf updated but file delete failed", deleted.error()));
  }
  if (metrics_) metrics_->tally.forget(name);
  keepOutsideEdit(name);  // no file: its history goes
  // The zone is gone either way; a stale entry is reported, not answered.
  if (auto ok = zones::RemoveZoneMeta(mount, name); !ok)
    log_.Error("DeleteZone metadata {}: {}", name, ok.error().message);
  ZoneEdit edit{.auditAction = "DELETE_ZONE",
                .audit = {.zone = std::string(id)},
                .event = webhooks::Event{.event = "zone.deleted"}};
  // A returned text says what could not be cleared and becomes a warning on a successful delete.
  if (auto left = forgetUpdateKeys(mount, bind_.profile().BindUser, name); !left.empty())
    edit.warnings.push_back(std::move(left));
  Committed done = finish(actor, id, ZoneScope::Declarations, "DeleteZone", std::move(edit));
  done.lock = keep(std::move(locked->guard));
  return done;
}

// Serves both directions: the stored flag is changed, the declarations are regenerated, and BIND
// is told through finish. If regenerating fails, the flag is put back so that it does not disagree
// with zones.conf.
ZoneOutcome ZoneService::switchSigning(const Actor& actor, std::string_view id, bool enable) {
  if (auto refused = zoneWideRefusal(actor, id)) return std::unexpected(std::move(*refused));
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::unexpected(std::move(locked.error()));
  std::string zone = zones::canonicalZoneName(id);
  // Refuses enabling a signed zone as well as disabling an unsigned one. It also ensures that
  // !enable is the earlier value, which the rollback below relies on.
  if (zones::IsDNSSECEnabled(mount, zone) == enable) {
    Error same{std::string(id), ErrorKind::Conflict};
    return std::unexpected(
        enable ? refusal("DNSSEC already enabled for this zone", same, "DNSSEC_ALREADY_ENABLED")
               : refusal("DNSSEC is not enabled for this zone", same, "DNSSEC_NOT_ENABLED"));
  }
  // The flag must be stored before syncZonesConf, which is given only the mount and so has to find
  // the new state there.
  if (auto set = zones::SetDNSSEC(mount, zone, enable); !set)
    return std::unexpected(fault("failed to update meta", set.error()));
  if (auto synced = syncZonesConf(mount); !synced) {
    if (auto back = zones::SetDNSSEC(mount, zone, !enable); !back) {
      log_.Error("DNSSEC {}: putting the flag back: {}", zone, back.error().message);
      return std::unexpected(refusal(
          "failed to update zones.conf; putting the DNSSEC flag back failed too",
          Error{synced.error().message + "; " + back.error().message, synced.error().kind}));
    }
    return std::unexpected(fault("failed to update zones.conf (rolled back)", synced.error()));
  }
  ZoneEdit edit{.auditAction = enable ? "DNSSEC_ENABLE" : "DNSSEC_DISABLE",
                .audit = {.zone = zone}};
  // Only enabling needs this. Missing write access becomes a warning, as the flag and the
  // declarations are already in place.
  if (enable) {
    // Inline signing has named write its signed copy and journals beside the zone file.
    if (auto let = sys::letUserWriteDir(bind_.profile().BindUser, locked->file.parent_path());
        !let) {
      log_.Error("DNSSECEnable: {}", let.error().message);
      edit.warnings.push_back("BIND may not be able to write the signed zone: " +
                              let.error().message);
    }
  }
  Committed done = finish(actor, id, ZoneScope::Everything,
                          enable ? "DNSSECEnable" : "DNSSECDisable", std::move(edit));
  done.lock = keep(std::move(locked->guard));
  return done;
}

// Replaces or creates a zone from pasted text. An existing zone is touched only with overwrite
// set, and its former records are put aside once the new text is in place.
ZoneOutcome ZoneService::importText(const Actor& actor, const std::string& name,
                                    std::string_view content, bool overwrite) {
  if (auto refused = zoneWideRefusal(actor, name)) return std::unexpected(std::move(*refused));
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  auto guard = zones::LockZone(name);
  keepOutsideEdit(name);
  // Checked even with overwrite set: a name declared elsewhere in BIND's configuration is refused
  // either way.
  if (auto where = checkDeclaration(mount, name).existing)
    return std::unexpected(declaredByBind(name, *where));
  // Read before ApplyText replaces the file. The records serve twice: their number goes into the
  // refusal, and the records themselves go to trashReplaced.
  auto before = recordsBefore(mount, name);
  if (before && !overwrite) return std::unexpected(wouldReplace(name, before->size()));
  auto applied = zones::ApplyText(name, content, mount, checkNamesPolicy());
  // The error has two forms: a refusal text means the pasted content is at fault and is answered
  // as Invalid, while an empty one means the import itself failed.
  if (!applied && !applied.error().refusal.empty())
    return std::unexpected(
        refusal("invalid zone file", Error{applied.error().refusal, ErrorKind::Invalid}));
  if (!applied) return std::unexpected(fault("import failed", applied.error().error));
  ZoneEdit edit{.auditAction = "IMPORT_ZONES", .audit = {.zone = name, .detail = "paste import"}};
  if (auto synced = syncZonesConf(mount); !synced) {
    // A replaced zone is declared already; a new one must not stay undeclared.
    if (applied->replaced) {
      // No rollback here: deleting the file would take away a zone that existed before the import,
      // so the failure is only a warning.
      edit.warnings.push_back("zones.conf could not be regenerated: " + synced.error().message);
    } else if (auto removed = zones::DeleteZone(mount, name); !removed) {
      return std::unexpected(fault("zones.conf sync failed; removing the imported zone failed too",
                                   Error{synced.error().message + "; " + removed.error().message}));
    } else {
      return std::unexpected(fault("zones.conf sync failed (zone rolled back)", synced.error()));
    }
  }
  // Done after the steps that can still refuse the import, so a refused paste puts nothing in the
  // trash.
  if (before) {
    if (auto lost = trashReplaced(log_, mount, name, actor.user, *before); !lost.empty())
      edit.warnings.push_back(std::move(lost));
  }
  // Only the count matters: 1200 imported records give 1200 blank entries.
  edit.records.resize(applied->records);  // the reload goes by the zone's size
  // A new zone must be declared; a replaced one only has its file reloaded.
  Committed done =
      finish(actor, name, applied->replaced ? ZoneScope::File : ZoneScope::Declarations,
             "ImportText", std::move(edit));
  done.lock = keep(std::move(guard));
  return done;
}

}  // namespace quorvane::api
