// The step of the changes queued for one zone: alone, one change reads,
// renders, checks, commits and reloads as it always did; several share
// each of those, and fall back to one at a time when their sum fails.

#include "api/zones/change_queue.hpp"
#include "api/zones/dynamic_zone_step.hpp"
#include "api/zones/zone_scope_check.hpp"
#include "api/zones/zone_service.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::api {
namespace {

Refusal notRewritable(const zones::NotRewritable& why) {
  return refusal("zone file cannot be rewritten",
                 asKind(ErrorKind::Conflict, zones::notRewritableError(why)),
                 "ZONE_NOT_REWRITABLE");
}

// The zone file as read. A file that vanished after the existence check
// reads as an empty zone only where the change says so.
Result<zones::ZoneParse> readLocked(const std::filesystem::path& file, bool missingIsEmpty) {
  auto parsed = zones::parseZoneFileKeepingPartial(file);
  if (!parsed.error) return parsed;
  if (missingIsEmpty && parsed.error->kind == ErrorKind::NotFound) return zones::ZoneParse{};
  // The file was there a moment ago under our lock: not finding it now is our fault.
  return std::unexpected(asKind(ErrorKind::Internal, std::move(*parsed.error)));
}

// Later changes' settings win; empty ones keep what came before.
void mergeSettings(zones::Zone& into, const zones::Zone& from) {
  if (!from.Type.empty()) into.Type = from.Type;
  if (!from.Description.empty()) into.Description = from.Description;
  if (!from.Nameserver.empty()) into.Nameserver = from.Nameserver;
  if (!from.AdminEmail.empty()) into.AdminEmail = from.AdminEmail;
  if (from.DefaultTTL != 0) into.DefaultTTL = from.DefaultTTL;
}

}  // namespace

std::vector<ZoneOutcome> ZoneService::changeQueued(
    const QueuedChange& leading, const std::function<std::vector<const QueuedChange*>()>& take) {
  auto locked = lockExistingZone(mountPoint(), leading.id);
  // Taken only now: the changes that queued while the lock was busy join.
  std::vector<const QueuedChange*> batch = take();
  std::vector<ZoneOutcome> outcomes;
  if (!locked) {
    for (const auto* queued : batch)
      outcomes.emplace_back(std::unexpected(zoneMissing(queued->id)));
    return outcomes;
  }
  auto lock = keep(std::move(locked->guard));
  // Thawed on the way out, once the step's files are committed and reloaded.
  auto frozen = freezeIfDynamic(mountPoint(), leading.id, locked->file);
  if (!frozen) {
    for (std::size_t i = 0; i < batch.size(); ++i)
      outcomes.emplace_back(std::unexpected(frozen.error()));
    return outcomes;
  }
  keepOutsideEdit(leading.id);
  if (batch.size() > 1) {
    if (auto together = changeTogether(batch, locked->file, lock)) return std::move(*together);
  }
  for (const auto* queued : batch) outcomes.push_back(changeAlone(*queued, locked->file, lock));
  return outcomes;
}

ZoneOutcome ZoneService::changeAlone(const QueuedChange& queued, const std::filesystem::path& file,
                                     const std::shared_ptr<zones::ZoneLockGuard>& lock) {
  const ChangeTexts& texts = queued.texts;
  using metrics::ZonePhase;
  auto parsed = metrics::timed(phase(ZonePhase::Parse),
                               [&] { return readLocked(file, texts.missingIsEmpty); });
  if (!parsed) {
    log_.Error("{} read {}: {}", texts.caller, queued.id, parsed.error().message);
    return std::unexpected(fault(std::string(texts.readFailed), parsed.error()));
  }
  if (parsed->notRewritable) return std::unexpected(notRewritable(*parsed->notRewritable));
  // Only a scoped change needs the records as they were.
  zones::Records before = queued.actor.scope ? parsed->records : zones::Records{};
  auto edit = queued.change(std::move(parsed->records));
  if (!edit) return std::unexpected(std::move(edit.error()));
  if (auto refused = scopeRefusal(queued.actor, queued.id, before, *edit)) {
    if (edit->ifNotCommitted) edit->ifNotCommitted();
    return std::unexpected(std::move(*refused));
  }
  edit->settings.Name = zones::canonicalZoneName(queued.id);
  if (edit->settings.Type.empty()) edit->settings.Type = "master";
  auto committed = commitFile(edit->settings, edit->records, texts.writeFailed, {}, &*parsed);
  if (!committed) {
    if (edit->ifNotCommitted) edit->ifNotCommitted();
    return std::unexpected(std::move(committed.error()));
  }
  if (!committed->empty()) edit->warnings.push_back(std::move(*committed));
  Committed done = finish(queued.actor, queued.id, ZoneScope::File, texts.caller, std::move(*edit));
  done.lock = lock;
  return done;
}

std::optional<std::vector<ZoneOutcome>> ZoneService::changeTogether(
    const std::vector<const QueuedChange*>& batch, const std::filesystem::path& file,
    const std::shared_ptr<zones::ZoneLockGuard>& lock) {
  using metrics::ZonePhase;
  auto parsed = metrics::timed(phase(ZonePhase::Parse), [&] { return readLocked(file, false); });
  // Each change then says it in its own words.
  if (!parsed || parsed->notRewritable) return std::nullopt;

  // Each change sees the records as the ones before it left them; one that
  // refuses (a record an earlier one deleted, say) answers as it would alone.
  std::vector<ZoneOutcome> outcomes(batch.size(), std::unexpected(Refusal{}));
  std::vector<std::pair<std::size_t, ZoneEdit>> edits;
  zones::Records records = std::move(parsed->records);
  zones::Zone settings{.Name = zones::canonicalZoneName(batch.front()->id), .Type = "master"};
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto edit = batch[i]->change(records);
    if (!edit) {
      outcomes[i] = std::unexpected(std::move(edit.error()));
      continue;
    }
    if (auto refused = scopeRefusal(batch[i]->actor, batch[i]->id, records, *edit)) {
      if (edit->ifNotCommitted) edit->ifNotCommitted();
      outcomes[i] = std::unexpected(std::move(*refused));
      continue;
    }
    records = edit->records;
    mergeSettings(settings, edit->settings);
    edits.emplace_back(i, std::move(*edit));
  }
  if (edits.empty()) return outcomes;

  const ChangeTexts& texts = batch[edits.front().first]->texts;
  auto committed = commitFile(settings, records, texts.writeFailed, {}, &*parsed);
  if (!committed) {
    // Undone, so that each change can run again on its own, where one that
    // BIND refuses sinks only itself.
    for (auto& [i, edit] : edits)
      if (edit.ifNotCommitted) edit.ifNotCommitted();
    log_.Server("{} changes of zone {} together failed ({}): applying them one by one",
                edits.size(), settings.Name, committed.error().cause.message);
    for (auto& [i, edit] : edits) outcomes[i] = changeAlone(*batch[i], file, lock);
    return outcomes;
  }

  // One version for the step, as the last of its changes left the zone.
  std::string kept = keepCommitted(settings.Name, edits.back().second.auditAction,
                                   batch[edits.back().first]->actor);
  for (auto& [i, edit] : edits) {
    if (!committed->empty()) edit.warnings.push_back(*committed);
    if (!kept.empty()) edit.warnings.push_back(kept);
    if (edit.afterCommit) {
      if (std::string warning = edit.afterCommit(); !warning.empty())
        edit.warnings.push_back(std::move(warning));
    }
  }
  std::string reload = reloadFor(ZoneScope::File, settings.Name, texts.caller, records.size());
  for (auto& [i, edit] : edits) {
    if (!reload.empty()) edit.warnings.push_back(reload);
    Committed done = tell(batch[i]->actor, batch[i]->id, std::move(edit));
    done.lock = lock;
    outcomes[i] = std::move(done);
  }
  return outcomes;
}

}  // namespace quorvane::api
