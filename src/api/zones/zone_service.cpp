/*
 * Carries a zone change from the request to a running BIND. ZoneService::change locks and reads
 * the zone, lets a callback compute the edit, checks the token's scope, and passes the result to
 * commitFile and then finish. commitFile stages the new file, has BIND's checker judge it and puts
 * it in place; finish reloads BIND, writes the audit entry and announces the event. Until the
 * commit a problem is a Refusal, and after it a warning, because the file is already saved. The
 * zone's lock travels with the result so that the answer is written under it.
 */
#include "api/zones/zone_service.hpp"

#include <fmt/format.h>

#include <charconv>

#include "api/admin/webhook_handlers.hpp"
#include "api/zones/dynamic_zone_step.hpp"
#include "api/zones/initial_records.hpp"
#include "api/zones/zone_scope_check.hpp"
#include "bind/options_file.hpp"
#include "bind/options_store.hpp"
#include "bind/zone_serving.hpp"
#include "sys/make_dirs.hpp"
#include "zones/check_names.hpp"
#include "zones/glue.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

// The checker names the staged file; the administrator knows the zone file.
std::string namingTarget(std::string text, const std::string& staged, const std::string& target) {
  // The search resumes behind the inserted text. Otherwise a target path that contains the staged
  // path would be matched again without end.
  for (size_t at = text.find(staged); at != std::string::npos;
       at = text.find(staged, at + target.size()))
    text.replace(at, staged.size(), target);
  return text;
}

Refusal notRewritable(const zones::NotRewritable& why) {
  return refusal("zone file cannot be rewritten",
                 asKind(ErrorKind::Conflict, zones::notRewritableError(why)),
                 "ZONE_NOT_REWRITABLE");
}

// The zone file as read. A file that vanished after the existence check
// reads as an empty zone only where the change says so.
Result<zones::ZoneParse> readLocked(const std::filesystem::path& file, bool missingIsEmpty) {
  // When parsing stops with an error, the records read so far are not passed on, since writing
  // them back would lose the rest of the file.
  auto parsed = zones::parseZoneFileKeepingPartial(file);
  if (!parsed.error) return parsed;
  if (missingIsEmpty && parsed.error->kind == ErrorKind::NotFound) return zones::ZoneParse{};
  // The file was there a moment ago under our lock: not finding it now is our fault.
  return std::unexpected(asKind(ErrorKind::Internal, std::move(*parsed.error)));
}

// Names named would refuse under check-names "fail", found before the
// checker so the answer names the field. Records kept as read from the file
// are left to the checker: a file that fails already may be repaired.
std::optional<Refusal> hostNamesRefusal(const zones::Zone& settings,
                                        const zones::Records& records) {
  // Settings are checked before records, and the first bad name gives the answer. commitFile calls
  // this only when the policy is "fail".
  std::string zone = zones::canonicalZoneName(settings.Name);
  if (auto ok = zones::checkNameserverName(zone, settings.Nameserver); !ok)
    return refusal("invalid request", ok.error());
  if (auto ok = zones::checkMailboxName(zone, settings.AdminEmail); !ok)
    return refusal("invalid request", ok.error());
  for (const auto& r : records) {
    if (r.Read) continue;
    if (auto ok = zones::checkHostNames(zone, r.Type, r.Name, r.Value); !ok)
      return refusal("invalid record", ok.error(), "RECORD_INVALID_TYPE");
  }
  return std::nullopt;
}

}  // namespace

// Leaves the details empty, so refusalAnswer sends the plain error form. The helpers below build
// on this one and differ in kind and code.
Refusal refusal(std::string error, Error cause, std::string_view code) {
  return Refusal{std::move(error), std::move(cause), code};
}

// Replaces the cause's kind with Internal, so that a NotFound from some file on the server is not
// taken for a missing zone.
Refusal fault(std::string error, Error cause) {
  return refusal(std::move(error), asKind(ErrorKind::Internal, std::move(cause)));
}

Refusal zoneMissing(std::string_view id) {
  return refusal("zone not found", Error{std::string(id), ErrorKind::NotFound}, "ZONE_NOT_FOUND");
}

Refusal invalidInput(Error why) {
  return refusal("invalid request", asKind(ErrorKind::Invalid, std::move(why)));
}

// Puts the guard on the heap behind a shared pointer, which the outcome and then the response can
// hold until the answer is written.
std::shared_ptr<zones::ZoneLockGuard> keep(zones::ZoneLockGuard guard) {
  return std::make_shared<zones::ZoneLockGuard>(std::move(guard));
}

std::expected<LockedZone, Refusal> lockExistingZone(const std::filesystem::path& mount,
                                                    std::string_view id) {
  auto file = zones::ZoneFilePath(mount, id);
  // An id that gives no path is answered like a missing zone, before a lock is taken for it.
  if (!file) return std::unexpected(zoneMissing(id));
  LockedZone locked{zones::LockZone(id), *file};
  // Existence is tested under the lock, so a zone being deleted by another request is not found
  // here and then gone. On refusal the guard is released as locked goes out of scope.
  if (!zones::ZoneExists(mount, id)) return std::unexpected(zoneMissing(id));
  return locked;
}

ZoneService::ZoneService(log::Logger& log, bind::Manager& bind, config::Store& config,
                         audit::Logger* audit, webhooks::Store* webhooks)
    : log_(log), bind_(bind), config_(config), audit_(audit), webhooks_(webhooks) {}

// Read from the configuration on each call, so callers that need one steady path should hold the
// storage share first, as change does.
std::filesystem::path ZoneService::mountPoint() const {
  std::string value = config_.Get("MOUNT_POINT");
  return value.empty() ? std::filesystem::path("/data/zones") : std::filesystem::path(value);
}

// The callback gets the parsed records and returns the full new set, not a difference. It runs
// under the zone's lock, so it must not try to take that lock again. If it refuses, nothing has
// been written and ifNotCommitted is not called, as there is no edit to take it from.
ZoneOutcome ZoneService::change(const Actor& actor, std::string_view id, const ChangeTexts& texts,
                                const ZoneChangeFn& change) {
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::unexpected(std::move(locked.error()));
  // Thawed on the way out, once the file is committed and reloaded.
  auto frozen = freezeIfDynamic(mount, id, locked->file);
  // The guard for the frozen state is declared after the zone's lock, so on an early return the
  // zone is thawed before its lock is released.
  if (!frozen) return std::unexpected(std::move(frozen.error()));
  using metrics::ZonePhase;
  auto parsed = metrics::timed(phase(ZonePhase::Parse),
                               [&] { return readLocked(locked->file, texts.missingIsEmpty); });
  if (!parsed) {
    log_.Error("{} read {}: {}", texts.caller, id, parsed.error().message);
    return std::unexpected(fault(std::string(texts.readFailed), parsed.error()));
  }
  // A file that was read but could not be written back faithfully is refused before the callback
  // runs.
  if (parsed->notRewritable) return std::unexpected(notRewritable(*parsed->notRewritable));
  // Only a scoped change needs the records as they were.
  zones::Records before = actor.scope ? parsed->records : zones::Records{};
  // The records are moved into the callback, which is why a scoped change copied them just above.
  auto edit = change(std::move(parsed->records));
  if (!edit) return std::unexpected(std::move(edit.error()));
  // The scope can be judged only now, when the new records are known. ifNotCommitted lets the
  // callback's author undo side effects, here and when the commit fails.
  if (auto refused = scopeRefusal(actor, id, before, *edit)) {
    if (edit->ifNotCommitted) edit->ifNotCommitted();
    return std::unexpected(std::move(*refused));
  }
  std::string zone = zones::canonicalZoneName(id);
  // Replaces any name the callback may have set, so the file is written for the zone that was
  // locked.
  edit->settings.Name = zone;
  if (edit->settings.Type.empty()) edit->settings.Type = "master";
  auto committed = commitFile(edit->settings, edit->records, texts.writeFailed, {}, &*parsed);
  if (!committed) {
    if (edit->ifNotCommitted) edit->ifNotCommitted();
    return std::unexpected(std::move(committed.error()));
  }
  // A non-empty text from a successful commit is a warning: the checker rejected the new file, but
  // it rejected the old one too.
  if (!committed->empty()) edit->warnings.push_back(std::move(*committed));
  Committed done = finish(actor, id, ZoneScope::File, texts.caller, std::move(*edit));
  // With the guard moved into the result, the lock outlasts this function: the thaw on return
  // happens under it, and it is still held when the answer is built.
  done.lock = keep(std::move(locked->guard));
  return done;
}

// The directory from BIND_CONF_PATH wins over the profile's. An options file that cannot be read
// counts as empty text, so PrimaryCheckNames decides what applies then.
std::string ZoneService::checkNamesPolicy() const {
  std::string configured = config_.Get("BIND_CONF_PATH");
  std::filesystem::path dir = configured.empty() ? bind_.profile().BindConfPath : configured;
  auto text = sys::readFile(dir / bind::kOptionsFileName);
  return bind::PrimaryCheckNames(text ? *text : std::string());
}

// Returns an empty string on a clean commit, a warning text when the file was committed although
// the checker rejected it, and a Refusal when nothing was put in place. A non-null read is the
// parse the records came from and is passed on to the staging step.
std::expected<std::string, Refusal> ZoneService::commitFile(zones::Zone& settings,
                                                            const zones::Records& records,
                                                            std::string_view writeFailed,
                                                            std::string_view hint,
                                                            const zones::ZoneParse* read) {
  auto mount = mountPoint();
  std::string checkNames = checkNamesPolicy();
  if (checkNames == "fail") {
    if (auto named = hostNamesRefusal(settings, records)) return std::unexpected(std::move(*named));
  }
  using metrics::ZonePhase;
  auto staged = metrics::timed(phase(ZonePhase::Render), [&] {
    return read ? zones::stageZone(mount, settings, records, *read)
                : zones::stageZone(mount, settings, records);
  });
  if (!staged) return std::unexpected(fault(std::string(writeFailed), staged.error()));
  std::string zone = zones::canonicalZoneName(settings.Name);
  std::string warning;
  // The staged file is checked under its temporary path, so the live file is still the old one if
  // the change is refused.
  if (auto checked = metrics::timed(
          phase(ZonePhase::Check),
          [&] { return bind::CheckZoneFile(zone, staged->file.tempPath(), checkNames); });
      !checked) {
    // Without a verdict from the checker the change stops here, since neither the new file nor the
    // old one can be judged.
    if (checked.error().kind == ErrorKind::Unavailable)
      return std::unexpected(refusal("zone check failed", std::move(checked.error())));
    std::string why = namingTarget(checked.error().message, staged->file.tempPath().string(),
                                   staged->target.string());
    // A file that fails already may be repaired one change at a time.
    bool oldFails = std::filesystem::exists(staged->target) &&
                    !bind::CheckZoneFile(zone, staged->target, checkNames).has_value();
    // A zone with no file yet counts as not failing, so a new zone has to pass. An existing zone
    // that passes must go on passing; one that already fails may be saved, with the reason
    // returned as a warning.
    if (!oldFails) {
      if (metrics_) metrics_->failed(metrics::BindCheck::Zone).inc();
      // The caller's hint is added just for this one complaint of the checker, where it applies.
      if (!hint.empty() && why.find("has no address records") != std::string::npos)
        why += fmt::format("\n{}", hint);
      return std::unexpected(refusal("zone rejected by BIND",
                                     Error{std::move(why), ErrorKind::RefusedByBind},
                                     "ZONE_REJECTED"));
    }
    warning = "named-checkzone rejected the zone: " + why;
  }
  if (auto committed = metrics::timed(phase(ZonePhase::Commit), [&] { return staged->commit(); });
      !committed)
    return std::unexpected(fault(std::string(writeFailed), committed.error()));
  counted(zone, records.size());
  return warning;
}

// Runs once the change is on disk. The edit's own follow-up goes first, so that whatever it does
// is done before BIND reloads. A failed reload joins the warnings, and the audit entry and the
// event still follow, because the change has been saved.
Committed ZoneService::finish(const Actor& actor, std::string_view zone, ZoneScope scope,
                              std::string_view caller, ZoneEdit edit) {
  if (edit.afterCommit) {
    if (std::string warning = edit.afterCommit(); !warning.empty())
      edit.warnings.push_back(std::move(warning));
  }
  // The one place a change reloads BIND: a File change reloads just this
  // zone, a Declarations change has BIND read the zone list again.
  using Check = bind::Manager::ConfCheck;
  std::string failed;
  switch (scope) {
    case ZoneScope::File:
      failed = reloadZone(caller, zones::canonicalZoneName(zone), edit.records.size());
      break;
    case ZoneScope::Declarations: failed = reconfigure(caller, Check::Run); break;
    // The caller has already had the configuration checked, so the check is not run a second time.
    case ZoneScope::CheckedDeclarations: failed = reconfigure(caller, Check::AlreadyPassed); break;
    case ZoneScope::Everything: failed = reloadAll(caller); break;
  }
  if (!failed.empty()) edit.warnings.push_back(std::move(failed));
  if (!edit.auditAction.empty()) audit(actor, edit.auditAction, std::move(edit.audit));
  if (edit.event)
    announce(actor, edit.event->event, std::string(zone), std::move(edit.event->record));
  // The lock is left null here; change fills it in afterwards.
  return Committed{std::move(edit.warnings), nullptr};
}

// Does nothing without an audit logger. Action, user and address are overwritten from the
// arguments, so callers fill in just the remaining fields, such as the zone.
void ZoneService::audit(const Actor& actor, std::string_view action, audit::Entry entry) {
  if (audit_ == nullptr) return;
  entry.action = action;
  entry.user = actor.user;
  entry.ip = actor.ip;
  audit_->Log(std::move(entry));
}

void ZoneService::announce(const Actor& actor, std::string_view event, std::string zone,
                           std::optional<webhooks::RecordPayload> record) {
  dispatchChange(webhooks_, actor, event, std::move(zone), std::move(record));
}

// Like reconfigure and reloadZone, returns an empty string when there is nothing to report, and
// otherwise a text that finish adds to the warnings.
std::string ZoneService::reloadAll(std::string_view caller) {
  auto reloaded = metrics::timed(phase(metrics::ZonePhase::Reload), [&] { return bind_.Reload(); });
  if (reloaded) return {};
  reloadFailed();
  log_.Error("{}: bind reload failed: {}", caller, reloaded.error().message);
  return "zone written but BIND reload failed: " + reloaded.error().message;
}

std::string ZoneService::reconfigure(std::string_view caller, bind::Manager::ConfCheck check) {
  auto reconfigured =
      metrics::timed(phase(metrics::ZonePhase::Reload), [&] { return bind_.Reconfigure(check); });
  if (reconfigured) return {};
  reloadFailed();
  log_.Error("{}: bind reload failed: {}", caller, reconfigured.error().message);
  return "zone written but BIND reload failed: " + reconfigured.error().message;
}

// Reloads one zone and, when BIND reports that this zone alone was reloaded, waits until the new
// serial is served. Running out of time is not counted as a failed reload; it just gives a
// different warning.
std::string ZoneService::reloadZone(std::string_view caller, std::string_view zone,
                                    std::size_t records) {
  auto reloaded = metrics::timed(phase(metrics::ZonePhase::Reload),
                                 [&] { return bind_.ReloadZone(std::string(zone)); });
  if (!reloaded) {
    reloadFailed();
    log_.Error("{}: bind reload failed: {}", caller, reloaded.error().message);
    return "zone written but BIND reload failed: " + reloaded.error().message;
  }
  // Only rndc's reload is known to load this zone now; the service reload
  // path keeps its old meaning of "reload requested".
  if (*reloaded != bind::Manager::Reloaded::ZoneAlone) return {};
  // Large zones are not waited for, so the request does not hang on a long load; the text tells
  // the client that the change will show later.
  if (records > bind::kServedWaitMaxRecords)
    return fmt::format(
        "BIND is loading the zone ({} records): the change is saved and is served "
        "once the load ends",
        records);
  // The serial is read back from the committed file, because that is the number BIND should now be
  // serving.
  auto file = zones::ZoneFilePath(mountPoint(), zone);
  std::uint32_t serial = 0;
  std::string text = file ? zones::ParseCurrentSerial(*file) : std::string();
  auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), serial);
  // The whole text has to be a number that fits in 32 bits. "2024010101" passes, while "2024x"
  // stops before the end and 4294967296 is out of range. Without a usable serial there is nothing
  // to wait for, so no warning is given.
  if (text.empty() || parsed != std::errc() || end != text.data() + text.size()) return {};
  bind::ServingWait wait;
  if (metrics::timed(phase(metrics::ZonePhase::Served),
                     [&] { return bind::waitUntilServed(zone, serial, wait); }))
    return {};
  return fmt::format(
      "BIND did not serve serial {} within {} ms: the change is saved; see BIND's log", serial,
      wait.limit.count());
}

// Metrics are optional, so the pointer is tested here and callers need not care.
void ZoneService::counted(const std::string& zone, std::size_t records) {
  if (metrics_) metrics_->tally.counted(zone, records);
}

// Rebuilds the declarations from the zones found on disk instead of adding or removing one entry.
// The lock spans the scan and the write, so an older scan cannot overwrite the result of a newer
// one.
Result<void> ZoneService::syncZonesConf(const std::filesystem::path& mount) {
  auto lock = zones::LockZonesConf();
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::vector<zones::Zone> declared;
  declared.reserve(names->size());
  for (const auto& name : *names) declared.push_back(zones::Zone{.Name = name, .Type = "master"});
  return zones::UpdateZonesConf(mount, declared);
}

// For each NS record, either makes sure its host has glue, when a server address is configured, or
// notes that an in-zone host has none. Returns the records with the warnings for the caller to
// use.
std::pair<zones::Records, std::vector<std::string>> ZoneService::applyAutoGlue(
    zones::Records records, std::string_view zone) {
  auto defaults = zones::LoadZoneDefaults(mountPoint());
  if (!defaults) {
    log_.Error("applyAutoGlue: load defaults: {}", defaults.error().message);
    // Unreadable defaults do not stop the change: the records go back as they came, with a
    // warning.
    return {std::move(records),
            {"zone defaults could not be read, so no glue was added: " + defaults.error().message}};
  }
  std::vector<std::string> warnings;
  bool glueMissing = false;
  // The count is fixed before the loop because EnsureGlue may add records, and those need no visit
  // of their own.
  size_t passedIn = records.size();
  for (size_t i = 0; i < passedIn; ++i) {
    if (records[i].Type != "NS") continue;
    // Copied, not referenced, since the records are moved into EnsureGlue while the host name is
    // still needed.
    std::string host = records[i].Value;
    if (!defaults->ServerIP.empty()) {
      auto outcome = zones::EnsureGlue(std::move(records), zone, host, defaults->ServerIP);
      records = std::move(outcome.records);
      if (outcome.result.Created)
        warnings.push_back(fmt::format("auto-created glue A record {}.{} → {} (in-zone NS target)",
                                       outcome.result.Name, zone, defaults->ServerIP));
    } else if (zones::IsInZone(host, zone) && !hasGlueA(records, host, zone)) {
      // A flag, so several hosts without glue give one warning between them.
      glueMissing = true;
    }
  }
  if (glueMissing) warnings.emplace_back(kMissingGlueWarning);
  return {std::move(records), std::move(warnings)};
}

// Tests whether BIND would accept a declaration for a zone that is not stored yet. An id without a
// file path, or a zone that already exists, gets an empty result and no check is run.
bind::DeclarationCheck ZoneService::checkDeclaration(const std::filesystem::path& mount,
                                                     std::string_view zone) {
  auto file = zones::ZoneFilePath(mount, zone);
  // A stored zone is declared by zones.conf, which is ours.
  if (!file || zones::ZoneExists(mount, zone)) return {};
  return bind::CheckNewDeclaration(bind::checkedConfFile(bind_.profile(), bind_.confPath()),
                                   zones::ZonesConfPath(mount), zones::canonicalZoneName(zone),
                                   *file);
}

}  // namespace quorvane::api
