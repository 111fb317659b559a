#include "api/records/trash_handlers.hpp"

#include <algorithm>

#include "api/common/json_response.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"
#include "zones/trash_json.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

// Why the entry could not be taken out of the trash.
Refusal popRefusal(const Error& why) {
  if (why.kind == ErrorKind::Conflict)
    return refusal("deleted record ID is ambiguous", why, "RECORD_ID_AMBIGUOUS");
  return fault("read deleted-records failed", why);
}

SysNanos deletedInstant(const zones::DeletedRecord& entry) {
  return entry.DeletedAt ? entry.DeletedAt->instant : SysNanos{};
}

// A restore that fails after the entry left the trash puts it back where
// the newest-first order places it, so a failed restore loses nothing. The
// zone lock held by the caller keeps every other change of this trash out.
Result<void> putBack(const std::filesystem::path& mount, const std::string& zone,
                     const zones::DeletedRecord& entry) {
  auto lock = zones::LockTrash();
  auto entries = zones::loadDeletedUnlocked(mount, zone);
  if (!entries) return std::unexpected(entries.error());
  auto at = std::find_if(entries->begin(), entries->end(), [&](const zones::DeletedRecord& e) {
    return deletedInstant(e) <= deletedInstant(entry);
  });
  entries->insert(at, entry);
  return zones::saveDeletedUnlocked(mount, zone, *entries);
}

}  // namespace

http::Response ListDeletedRecords(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  auto mount = service.mountPoint();
  if (!zones::ZoneExists(mount, zone)) return zoneNotFound(zone);
  auto entries = zones::LoadDeleted(mount, zone);
  if (!entries) return errorAnswer("read deleted-records failed", entries.error());
  return answerValue(200, zones::toJson(*entries));
}

http::Response RestoreDeletedRecord(ZoneService& service, const http::Request& request) {
  std::string zone = request.param("id");
  std::string rid = request.param("rid");
  auto mount = service.mountPoint();

  zones::DeletedRecord entry;
  zones::StampedRecord record;
  ChangeTexts texts{.caller = "RestoreDeletedRecord"};
  using ChangeResult = std::expected<ZoneEdit, Refusal>;
  std::optional<Error> lostEntry;
  auto giveBack = [&] {
    if (auto restored = putBack(mount, zone, entry); !restored) {
      service.logger().Error("RestoreDeletedRecord put back {}: {}", entry.ID,
                             restored.error().message);
      lostEntry = restored.error();
    }
  };
  auto outcome =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        auto popped = zones::PopDeleted(mount, zone, rid);
        if (!popped) return std::unexpected(popRefusal(popped.error()));
        if (!*popped) return std::unexpected(recordMissing("deleted record not found", rid));
        entry = std::move(**popped);
        record = stampedRecord(entry.data(), zone, Timestamp::nowLocal());
        records.push_back(record);
        // Under the ID it is listed with now, which a record restored beside
        // one that shares its ID does not share.
        auto ids = listedIDsOf(records, zone);
        if (!ids) {
          giveBack();
          return std::unexpected(std::move(ids.error()));
        }
        record.ID = ids->back();
        return ZoneEdit{.records = std::move(records),
                        .auditAction = "RESTORE_RECORD",
                        .audit = recordAuditEntry(zone, record),
                        .ifNotCommitted = giveBack};
      });
  // The restore failed and the entry could not go back: say so, it is gone.
  if (!outcome && lostEntry)
    outcome.error().cause.message +=
        "; the entry could not be put back in the trash either: " + lostEntry->message;
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    return answerWithWarnings(200, {{"record", zones::toJson(record)}}, warnings);
  });
}

}  // namespace quorvane::api
