/*
 * Turns HTTP requests into changes of one record in a zone. Create and update decode and settle
 * the body first; all three handlers then give service.change a callback that takes the zone's
 * records and returns a ZoneEdit or a Refusal. The callback does not write the zone itself: the
 * ZoneEdit carries the new records with their audit entry and event, and delete adds a step for
 * after the commit. Create and update leave the changed record in a local outside the callback,
 * where the lambda given to answerOutcome reads it.
 */
#include <fmt/format.h>

#include <optional>

#include "api/admin/webhook_handlers.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_handlers.hpp"
#include "api/records/record_input.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/target_check.hpp"
#include "zones/zone_paths.hpp"
#include "zones/trash.hpp"

namespace quorvane::api {
namespace {

using ChangeResult = std::expected<ZoneEdit, Refusal>;

// Text that does not parse and an object the decoder refuses come back as the same kind of error,
// so callers need one check before they use the request.
template <class Request, class Decode>
Result<Request> bindRecordBody(std::string_view text, Decode decode) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  return decode(boost::json::value(body->object()));
}

// Any failure of settleRecordInput ends here, so a bad name, value or TTL carries the same code as
// an unsupported type.
http::Response invalidRecord(const Error& error) {
  return errorAnswer("invalid record", asKind(ErrorKind::Invalid, error), "RECORD_INVALID_TYPE");
}

// BIND serves a record once however often the file holds it.
std::optional<Refusal> alreadyThere(const zones::Records& records, const RecordData& record,
                                    std::string_view zone,
                                    std::optional<std::size_t> except = std::nullopt) {
  // UpdateRecord passes the record's own position as `except`, so an update that repeats the
  // stored values is not refused over itself. CreateRecord has no position yet and leaves it out.
  if (!zones::findSameRecord(records, record, zones::canonicalZoneName(zone), except))
    return std::nullopt;
  // For a TXT record named www with the value hello the detail reads "www TXT hello is already in
  // the zone".
  return refusal("record already exists",
                 Error{fmt::format("{} {} {} is already in the zone", record.Name, record.Type,
                                   record.Value),
                       ErrorKind::Conflict},
                 "RECORD_ALREADY_EXISTS");
}

http::Response zoneQueryRequired() {
  return errorAnswer("zone query param required", Error{"", ErrorKind::Invalid});
}

// The answer of create and update: the record itself, or wrapped in
// "record" beside the warnings.
http::Response recordAnswer(int status, const zones::StampedRecord& record,
                            const std::vector<std::string>& warnings) {
  if (warnings.empty()) return answerValue(status, zones::toJson(record));
  return answerWithWarnings(status, {{"record", zones::toJson(record)}}, warnings);
}

}  // namespace

// The zone comes from the body here, not from the query as in update and delete. Whatever depends
// on the zone's present records, the duplicate check and the listed ID, has to wait for the
// callback.
http::Response CreateRecord(ZoneService& service, const http::Request& request) {
  auto input =
      bindRecordBody<zones::CreateRecordRequest>(request.body, zones::createRecordRequestFromJson);
  if (!input) return invalidRequest(input.error());
  if (auto settled = settleRecordInput(*input); !settled) return invalidRecord(settled.error());
  std::string zone = input->ZoneID;
  // The move takes the record data out of the input, so settling has to be finished by now. The ID
  // set here comes from the content alone and is replaced inside the callback.
  zones::StampedRecord record = stampedRecord(std::move(*input), zone, Timestamp::nowLocal());

  // A first record may go into a zone that has no file yet. Update and delete leave this flag
  // alone, since they need a record that is already there.
  ChangeTexts texts{.caller = "CreateRecord", .missingIsEmpty = true};
  auto outcome =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        // Has to run before the push_back below, or the new record would be found as its own
        // duplicate.
        if (auto there = alreadyThere(records, record, zone)) return std::unexpected(*there);
        // The size before the push is the new record's index: with 3 records it is 3, and ids[3]
        // is read below. This holds only while applyAutoGlue leaves the positions before and at
        // that index unchanged.
        std::size_t at = records.size();
        records.push_back(record);
        records = service.applyAutoGlue(std::move(records), zone).first;
        auto ids = listedIDsOf(records, zone);
        if (!ids) return std::unexpected(std::move(ids.error()));
        // Set before the ZoneEdit is built, because recordPayload copies the ID into the event;
        // the 201 answer shows the same one.
        record.ID = (*ids)[at];
        return ZoneEdit{.records = std::move(records),
                        .auditAction = "CREATE_RECORD",
                        .audit = recordAuditEntry(zone, record),
                        .event = webhooks::Event{.event = "record.created",
                                                 .record = recordPayload(record, zone)}};
      });
  return answerOutcome(std::move(outcome),
                       [&](const auto& warnings) { return recordAnswer(201, record, warnings); });
}

http::Response UpdateRecord(ZoneService& service, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  if (zone.empty()) return zoneQueryRequired();
  std::string id = request.param("id");
  auto input =
      bindRecordBody<zones::UpdateRecordRequest>(request.body, zones::updateRecordRequestFromJson);
  if (!input) return invalidRequest(input.error());
  if (auto settled = settleRecordInput(*input); !settled) return invalidRecord(settled.error());

  zones::StampedRecord record;
  ChangeTexts texts{.caller = "UpdateRecord"};
  auto outcome =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        // Looked up in the list this callback was given, so the position fits the records that are
        // edited below.
        auto at = recordAt(zones::IDIndex::of(records), id);
        if (!at) return std::unexpected(std::move(at.error()));
        if (auto there = alreadyThere(records, *input, zone, *at)) return std::unexpected(*there);
        // A new record in the old one's place: nothing of how it was written stays.
        record = stampedRecord(*input, "", Timestamp::nowLocal());
        // Cleared so that the answer does not present the time of this update as the creation
        // time.
        record.CreatedAt.reset();  // the file keeps no creation time
        records[*at] = record;
        records = service.applyAutoGlue(std::move(records), zone).first;
        // A content ID depends on name, type, value and TTL, so changing one of them, such as a
        // TTL from 300 to 600, gives the record another ID. The client needs the one in the answer
        // for its next call.
        auto ids = listedIDsOf(records, zone);
        if (!ids) return std::unexpected(std::move(ids.error()));
        record.ID = (*ids)[*at];
        return ZoneEdit{.records = std::move(records),
                        .auditAction = "UPDATE_RECORD",
                        .audit = recordAuditEntry(zone, record),
                        .event = webhooks::Event{.event = "record.updated",
                                                 .record = recordPayload(record, "")}};
      });
  return answerOutcome(std::move(outcome),
                       [&](const auto& warnings) { return recordAnswer(200, record, warnings); });
}

http::Response DeleteRecord(ZoneService& service, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  std::string id = request.param("id");
  if (zone.empty()) return zoneQueryRequired();
  auto mount = service.mountPoint();

  // Lives outside the callback because the afterCommit step refers to it by reference and runs
  // after the callback has returned.
  std::optional<zones::DNSRecord> removed;
  ChangeTexts texts{.caller = "DeleteRecord"};
  auto outcome =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        auto at = recordAt(zones::IDIndex::of(records), id);
        if (!at) return std::unexpected(std::move(at.error()));
        // The record is moved out before its slot is erased; after the erase the index would name
        // the following record or the end.
        removed = std::move(records[*at]);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*at));
        return ZoneEdit{.records = std::move(records),
                        .auditAction = "DELETE_RECORD",
                        .audit = recordAuditEntry(zone, *removed),
                        .event = webhooks::Event{.event = "record.deleted",
                                                 .record = recordPayload(*removed, "")},
                        .afterCommit = [&] {
                          // Runs only once the change is committed, so a refused delete leaves no
                          // trash entry for a record that is still in the zone. A non-empty text
                          // is a warning, and the delete stands.
                          return trashDeleted(service, mount, zone, AuditUser(request), {*removed});
                        }};
      });
  return answerOutcome(std::move(outcome), [](const auto& warnings) {
    return answerWithWarnings(200, {{"message", "record deleted"}}, warnings);
  });
}

}  // namespace quorvane::api
