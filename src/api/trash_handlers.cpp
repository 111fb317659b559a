/*
 * Lists a zone's deleted records and puts a chosen one back into the zone file. A restore runs
 * under the zone lock: it pops the entry from the trash, reads the zone's records, appends the
 * rebuilt one and writes the zone, and only then audits and reloads BIND. If reading or writing
 * fails after the pop, the entry goes back to the trash before the 500 is sent.
 */
#include "api/trash_handlers.hpp"

#include <algorithm>

#include "api/handler_context.hpp"
#include "api/json_response.hpp"
#include "api/record_change.hpp"
#include "api/zone_handler_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"
#include "zones/trash_json.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

// The record returns with its old ID and values, but as created now. The clock is read once so
// that both timestamps are equal.
zones::DNSRecord restoredRecord(const zones::DeletedRecord& entry, const std::string& zone) {
  Timestamp now = Timestamp::nowLocal();
  return {.ID = entry.ID,
          .ZoneID = zone,
          .Name = entry.Name,
          .Type = entry.Type,
          .Value = entry.Value,
          .TTL = entry.TTL,
          .Priority = entry.Priority,
          .Weight = entry.Weight,
          .Port = entry.Port,
          .CreatedAt = now,
          .UpdatedAt = now};
}

// An entry without a deletion time gets the default SysNanos value, so the ordering below needs no
// separate case for it.
SysNanos deletedInstant(const zones::DeletedRecord& entry) {
  return entry.DeletedAt ? entry.DeletedAt->instant : SysNanos{};
}

// A restore that fails after the entry left the trash puts it back where
// the newest-first order places it, so a failed restore loses nothing. The
// zone lock held by the caller keeps every other change of this trash out.
Result<void> putBack(const std::filesystem::path& mount, const std::string& zone,
                     const zones::DeletedRecord& entry) {
  // One hold of the trash lock spans load, insert and save, which is why the Unlocked variants are
  // called here.
  auto lock = zones::LockTrash();
  auto entries = zones::loadDeletedUnlocked(mount, zone);
  if (!entries) return std::unexpected(entries.error());
  // Stops at the first entry that is not newer. With deletions at 30, 20 and 10, an entry of 20
  // goes in front of the existing 20; one older than all of them gets end() and is appended.
  auto at = std::find_if(entries->begin(), entries->end(), [&](const zones::DeletedRecord& e) {
    return deletedInstant(e) <= deletedInstant(entry);
  });
  entries->insert(at, entry);
  return zones::saveDeletedUnlocked(mount, zone, *entries);
}

http::Response failedAfterPop(H& h, const std::filesystem::path& mount, const std::string& zone,
                              const zones::DeletedRecord& entry, std::string_view message,
                              const Error& error) {
  // A failed put back is only logged; the answer still carries the error that stopped the restore.
  if (auto restored = putBack(mount, zone, entry); !restored)
    h.Log.Error("RestoreDeletedRecord put back {}: {}", entry.ID, restored.error().message);
  return answer(500, errResp(message, error));
}

}  // namespace

http::Response ListDeletedRecords(H& h, const http::Request& request) {
  std::string zone = request.param("id");
  auto mount = h.mountPoint();
  if (!zones::ZoneExists(mount, zone)) return zoneNotFound(zone);
  auto entries = zones::LoadDeleted(mount, zone);
  if (!entries) return answer(500, errResp("read deleted-records failed", entries.error()));
  return answerValue(200, zones::toJson(*entries));
}

http::Response RestoreDeletedRecord(H& h, const http::Request& request) {
  std::string zone = request.param("id");
  std::string rid = request.param("rid");
  auto mount = h.mountPoint();

  auto locked = lockExistingZone(mount, zone);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& held) -> http::Response {
    // The result has two layers: an error when the trash could not be read, and an empty value
    // when no entry has this ID.
    auto popped = zones::PopDeleted(mount, zone, rid);
    if (!popped) return answer(500, errResp("read deleted-records failed", popped.error()));
    if (!*popped) return recordNotFound("deleted record not found", rid);
    const zones::DeletedRecord& entry = **popped;
    // From here on a failure has to leave through failedAfterPop, because the entry is no longer
    // in the trash.
    auto records = readZoneRecords(held.file, MissingFile::IsError);
    if (!records) return failedAfterPop(h, mount, zone, entry, "read zone failed", records.error());
    zones::DNSRecord record = restoredRecord(entry, zone);
    records->push_back(record);
    auto checked = writeZoneRecords(h, mount, zone, *records);
    if (!checked)
      return failedAfterPop(h, mount, zone, entry, "write zone failed", checked.error());

    h.audit(request, "RESTORE_RECORD", recordAuditEntry(zone, record));
    // The record is already in the zone file, so trouble with the reload is told as a warning
    // beside the 200 and undoes nothing.
    auto warnings = warningsOf({*checked, h.reloadBind("RestoreDeletedRecord")});
    return answerWithWarnings(200, {{"record", zones::toJson(record)}}, warnings);
  });
}

}  // namespace quorvane::api
