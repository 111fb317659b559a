/*
 * Creates, updates and deletes one record while holding the zone's lock. Each handler checks its
 * input, locks the zone and does the rest in a callback given to answerHoldingLock: read the
 * records, change the list, write it back, then audit, send the event and reload BIND. A failure
 * up to and including the write returns at once, so the audit and the event tell only of stored
 * changes. Problems found by the zone check or the reload reach the client as warnings beside a
 * successful answer.
 */
#include <algorithm>
#include <optional>

#include "api/audit_step.hpp"
#include "api/handler_context.hpp"
#include "api/json_response.hpp"
#include "api/record_change.hpp"
#include "api/record_handlers.hpp"
#include "api/record_input.hpp"
#include "api/request_body.hpp"
#include "api/webhook_handlers.hpp"
#include "api/zone_handler_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"

namespace quorvane::api {
namespace {

constexpr int64_t kDefaultTTL = 3600;

// Fails on text that does not parse or on an object the decoder refuses; the handlers answer both
// through invalidRequest, before a lock is taken.
template <class Request, class Decode>
Result<Request> bindRecordBody(std::string_view text, Decode decode) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  return decode(boost::json::value(body->object()));
}

// Upper-cases the type, defaults the TTL and normalizes the name in place.
template <class Request>
Result<void> settleRecordInput(Request& input) {
  // Type and TTL are settled before validation, so "mx" is checked as "MX" and a TTL of 0 as 3600.
  input.Type = upperAscii(input.Type);
  if (input.TTL == 0) input.TTL = kDefaultTTL;
  // Validation returns the normalized name, which replaces the one sent; the value and the numbers
  // are only checked.
  auto name = validateRecordInput(input.Type, input.Name, input.Value, input.TTL,
                                  {input.Priority, input.Weight, input.Port});
  if (!name) return std::unexpected(name.error());
  input.Name = std::move(*name);
  return {};
}

// Used for whatever settleRecordInput refuses, so a bad name or TTL gets this code too.
http::Response invalidRecord(const Error& error) {
  return answer(400, errResp("invalid record", error, "RECORD_INVALID_TYPE"));
}

http::Response zoneQueryRequired() {
  return answer(400, errResp("zone query param required", ""));
}

// The ID is the creation time in nanoseconds and does not depend on the content. The fields are
// moved out of the input, ZoneID included.
zones::DNSRecord newRecord(zones::CreateRecordRequest input) {
  zones::DNSRecord record{.ID = unixNanosText(Timestamp::nowUTC()),
                          .ZoneID = std::move(input.ZoneID),
                          .Name = std::move(input.Name),
                          .Type = std::move(input.Type),
                          .Value = std::move(input.Value),
                          .TTL = input.TTL,
                          .Priority = input.Priority,
                          .Weight = input.Weight,
                          .Port = input.Port};
  record.CreatedAt = Timestamp::nowLocal();
  record.UpdatedAt = Timestamp::nowLocal();
  return record;
}

// The answer of create and update: the record itself, or wrapped in
// "record" beside the warnings.
http::Response recordAnswer(int status, const zones::DNSRecord& record,
                            const std::vector<std::string>& warnings) {
  if (warnings.empty()) return answerValue(status, zones::toJson(record));
  return answerWithWarnings(status, {{"record", zones::toJson(record)}}, warnings);
}

}  // namespace

http::Response CreateRecord(H& h, const http::Request& request) {
  auto input =
      bindRecordBody<zones::CreateRecordRequest>(request.body, zones::createRecordRequestFromJson);
  if (!input) return invalidRequest(input.error());
  if (auto settled = settleRecordInput(*input); !settled) return invalidRecord(settled.error());
  // Copied now because newRecord later moves ZoneID out of the input, and the zone name is needed
  // until the event is sent.
  std::string zone = input->ZoneID;
  auto mount = h.mountPoint();

  auto locked = lockExistingZone(mount, zone);
  // The error is already a complete response, so it goes out unchanged.
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& held) -> http::Response {
    // A missing file counts as a zone without records, so the first record can be created. Update
    // and delete treat it as an error, having nothing to find.
    auto records = readZoneRecords(held.file, MissingFile::IsEmpty);
    if (!records) return answer(500, errResp("read zone failed", records.error()));
    // Moves from the input, so this callback can do its work only once.
    zones::DNSRecord record = newRecord(std::move(*input));
    // The list gets a copy; the local stays for the audit, the event and the answer after the list
    // has been moved into applyAutoGlue.
    records->push_back(record);
    auto glued = h.applyAutoGlue(std::move(*records), zone).first;
    auto checked = writeZoneRecords(h, mount, zone, glued);
    // Returning here skips the audit, the event and the reload, none of which may report a record
    // that was not stored.
    if (!checked) return answer(500, errResp("write zone failed", checked.error()));

    h.audit(request, "CREATE_RECORD", recordAuditEntry(zone, record));
    dispatchChange(h.Webhooks, request, "record.created", zone, recordPayload(record, zone));
    // Items in braces are evaluated from left to right, and the reload comes after the write, so
    // BIND reads the new file. Empty texts are dropped, and with none left the answer is the bare
    // record.
    auto warnings = warningsOf({*checked, h.reloadBind("CreateRecord")});
    return recordAnswer(201, record, warnings);
  });
}

// Zone and ID come from the URL, the new content from the body. The record is edited where it
// stands, so it keeps its place in the file's list.
http::Response UpdateRecord(H& h, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  if (zone.empty()) return zoneQueryRequired();
  std::string id = request.param("id");
  auto input =
      bindRecordBody<zones::UpdateRecordRequest>(request.body, zones::updateRecordRequestFromJson);
  if (!input) return invalidRequest(input.error());
  if (auto settled = settleRecordInput(*input); !settled) return invalidRecord(settled.error());
  auto mount = h.mountPoint();

  auto locked = lockExistingZone(mount, zone);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& held) -> http::Response {
    auto records = readZoneRecords(held.file, MissingFile::IsError);
    if (!records) return answer(500, errResp("read zone failed", records.error()));
    // The first record with this ID is the one changed.
    auto found = std::find_if(records->begin(), records->end(),
                              [&](const zones::DNSRecord& r) { return r.ID == id; });
    if (found == records->end()) return recordNotFound("record not found", id);
    // Each of the content fields is replaced, so a priority, weight or port left out of the
    // request does not survive from the old record. ID, ZoneID and CreatedAt are not touched.
    found->Name = std::move(input->Name);
    found->Type = std::move(input->Type);
    found->Value = std::move(input->Value);
    found->TTL = input->TTL;
    found->Priority = input->Priority;
    found->Weight = input->Weight;
    found->Port = input->Port;
    found->UpdatedAt = Timestamp::nowLocal();
    // Copied before the list is moved away on the next step, after which `found` must not be used.
    zones::DNSRecord record = *found;
    auto glued = h.applyAutoGlue(std::move(*records), zone).first;
    auto checked = writeZoneRecords(h, mount, zone, glued);
    if (!checked) return answer(500, errResp("write zone failed", checked.error()));

    h.audit(request, "UPDATE_RECORD", recordAuditEntry(zone, record));
    dispatchChange(h.Webhooks, request, "record.updated", zone, recordPayload(record, ""));
    auto warnings = warningsOf({*checked, h.reloadBind("UpdateRecord")});
    return recordAnswer(200, record, warnings);
  });
}

// Unlike create and update, delete writes the remaining records without calling applyAutoGlue.
http::Response DeleteRecord(H& h, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  std::string id = request.param("id");
  if (zone.empty()) return zoneQueryRequired();
  auto mount = h.mountPoint();

  auto locked = lockExistingZone(mount, zone);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& held) -> http::Response {
    auto records = readZoneRecords(held.file, MissingFile::IsError);
    if (!records) return answer(500, errResp("read zone failed", records.error()));
    // Serves both as the copy for the trash, audit and event and as the sign that something
    // matched.
    std::optional<zones::DNSRecord> removed;
    std::erase_if(*records, [&](const zones::DNSRecord& r) {
      if (r.ID != id) return false;
      removed = r;  // identical copies share the ID; the last one is reported
      return true;
    });
    // Nothing matched, so the list is unchanged and the file is not rewritten.
    if (!removed) return recordNotFound("record not found", id);
    auto checked = writeZoneRecords(h, mount, zone, *records);
    if (!checked) return answer(500, errResp("write zone failed", checked.error()));

    // Comes after the write, so a failed write leaves no trash entry for a record still in the
    // zone. If the trash cannot be written, that is logged and the delete stands.
    auto trashed =
        zones::AppendDeleted(mount, zone, AuditUser(request), *removed, Timestamp::nowLocal());
    if (!trashed) h.Log.Error("DeleteRecord append deleted: {}", trashed.error().message);
    h.audit(request, "DELETE_RECORD", recordAuditEntry(zone, *removed));
    dispatchChange(h.Webhooks, request, "record.deleted", zone, recordPayload(*removed, ""));
    auto warnings = warningsOf({*checked, h.reloadBind("DeleteRecord")});
    return answerWithWarnings(200, {{"message", "record deleted"}}, warnings);
  });
}

}  // namespace quorvane::api
