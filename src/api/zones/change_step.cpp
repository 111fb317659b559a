/*
 * Takes a zone change from the locked read to the HTTP answer. changeExistingZone reads the
 * records, has the handler's function edit them and gives the result to commitZoneFile, which
 * stages the new file, has BIND check it and then commits it; finishChange reloads, audits and
 * dispatches. A failure up to the commit ends the change with an error answer, while a failed
 * reload after it only adds a warning.
 */
#include "api/zones/change_step.hpp"

#include <fmt/format.h>

#include "api/admin/webhook_handlers.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/zones/zone_steps.hpp"
#include "bind/zone_check.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::api {
namespace {

// The checker names the staged file; the administrator knows the zone file.
std::string namingTarget(std::string text, const std::string& staged, const std::string& target) {
  // The search goes on behind the inserted name, so a target that contains the staged name is not
  // replaced again. With staged "/z/a" and target "/z/a.db", the text "/z/a: bad" becomes
  // "/z/a.db: bad" and the search resumes at offset 7.
  for (size_t at = text.find(staged); at != std::string::npos;
       at = text.find(staged, at + target.size()))
    text.replace(at, staged.size(), target);
  return text;
}

http::Response zoneRejected(std::string detail) {
  return answer(400, errResp("zone rejected by BIND", detail, "ZONE_REJECTED"));
}

}  // namespace

http::Response notRewritable(std::string_view detail) {
  return answer(409, errResp("zone file cannot be rewritten", detail, "ZONE_NOT_REWRITABLE"));
}

std::expected<std::string, http::Response> commitZoneFile(
    const std::filesystem::path& mount, zones::Zone& settings, const zones::Records& records,
    std::string_view writeFailed, std::string_view hint, const zones::ZoneParse* read) {
  auto staged = read ? zones::stageZone(mount, settings, records, *read)
                     : zones::stageZone(mount, settings, records);
  if (!staged) return std::unexpected(answer(500, errResp(writeFailed, staged.error())));
  std::string zone = zones::canonicalZoneName(settings.Name);
  std::string warning;
  if (auto checked = bind::CheckZoneFile(zone, staged->file.tempPath()); !checked) {
    std::string why = namingTarget(checked.error().message, staged->file.tempPath().string(),
                                   staged->target.string());
    // A file that fails already may be repaired one change at a time.
    bool oldFails = std::filesystem::exists(staged->target) &&
                    !bind::CheckZoneFile(zone, staged->target).has_value();
    // A new zone has no target file yet, so oldFails is false and its file must pass the check.
    if (!oldFails) {
      // The hint depends on this wording in the checker's message; other rejections go out without
      // it.
      if (!hint.empty() && why.find("has no address records") != std::string::npos)
        why += fmt::format("\n{}", hint);
      return std::unexpected(zoneRejected(std::move(why)));
    }
    warning = "named-checkzone rejected the zone: " + why;
  }
  // The target is replaced only here, so the returns above leave the zone file as it was.
  if (auto committed = staged->commit(); !committed)
    return std::unexpected(answer(500, errResp(writeFailed, committed.error())));
  return warning;
}

http::Response changeExistingZone(H& h, const http::Request& request, std::string_view id,
                                  const ChangeTexts& texts, const ZoneChangeFn& change) {
  auto storage = zones::ShareStorage();
  auto mount = h.mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& held) -> http::Response {
    auto parsed = readZone(held.file, texts.missing);
    if (!parsed) {
      h.Log.Error("{} read {}: {}", texts.caller, id, parsed.error().message);
      return answer(500, errResp(texts.readFailed, parsed.error()));
    }
    // Refusing before the change runs means that whatever it does outside the file has not
    // happened yet.
    if (parsed->notRewritable)
      return notRewritable(zones::notRewritableError(*parsed->notRewritable).message);
    // Only the records are moved out; the rest of the parse is still needed by commitZoneFile
    // below.
    auto edit = change(std::move(parsed->records));
    if (!edit) return std::move(edit.error());
    std::string zone = zones::canonicalZoneName(id);
    // The name comes from the id whatever the handler put there, so a change cannot rename the
    // zone.
    edit->settings.Name = zone;
    if (edit->settings.Type.empty()) edit->settings.Type = "master";
    auto committed =
        commitZoneFile(mount, edit->settings, edit->records, texts.writeFailed, {}, &*parsed);
    if (!committed) {
      // Runs for a rejection by BIND as well as for a failed write. When the change itself refuses
      // there is no edit, so it must undo its own work before returning.
      if (edit->ifNotCommitted) edit->ifNotCommitted();
      return std::move(committed.error());
    }
    if (!committed->empty()) edit->warnings.push_back(std::move(*committed));
    // Runs before the reload, so a failing reload does not keep it from happening.
    if (edit->afterCommit) edit->afterCommit();
    return finishChange(h, request, id, ZoneScope::File, texts.caller, std::move(*edit));
  });
}

http::Response finishChange(H& h, const http::Request& request, std::string_view zone,
                            ZoneScope scope, std::string_view caller, ZoneEdit edit) {
  // The one place a change reloads BIND: a File change reloads just this
  // zone, a Declarations change has BIND read the zone list again.
  using Check = bind::Manager::ConfCheck;
  std::string failed;
  // Each reload call returns its failure as text, and an empty text adds no warning.
  switch (scope) {
    case ZoneScope::File:
      failed = h.reloadZone(caller, zones::canonicalZoneName(zone), edit.records.size());
      break;
    case ZoneScope::Declarations: failed = h.reconfigureBind(caller); break;
    case ZoneScope::CheckedDeclarations:
      failed = h.reconfigureBind(caller, Check::AlreadyPassed);
      break;
    case ZoneScope::Everything: failed = h.reloadBind(caller); break;
  }
  if (!failed.empty()) edit.warnings.push_back(std::move(failed));
  // A handler that leaves the action empty gets no audit entry, and one that sets no event gets no
  // webhook.
  if (!edit.auditAction.empty()) h.audit(request, edit.auditAction, std::move(edit.audit));
  if (edit.event)
    dispatchChange(h.Webhooks, request, edit.event->event, std::string(zone),
                   std::move(edit.event->record));
  // Each edit must set `answer`: calling an empty std::function throws, and by now the change is
  // committed.
  return edit.answer(edit.warnings);
}

}  // namespace quorvane::api
