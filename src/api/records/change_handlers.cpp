#include <algorithm>
#include <optional>

#include "api/admin/webhook_handlers.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_handlers.hpp"
#include "api/records/record_input.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/change_step.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"

namespace quorvane::api {
namespace {

using ChangeResult = std::expected<ZoneEdit, http::Response>;

template <class Request, class Decode>
Result<Request> bindRecordBody(std::string_view text, Decode decode) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  return decode(boost::json::value(body->object()));
}

http::Response invalidRecord(const Error& error) {
  return answer(400, errResp("invalid record", error, "RECORD_INVALID_TYPE"));
}

http::Response zoneQueryRequired() {
  return answer(400, errResp("zone query param required", ""));
}

// The answer of create and update: the record itself, or wrapped in
// "record" beside the warnings.
http::Response recordAnswer(int status, const zones::StampedRecord& record,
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
  std::string zone = input->ZoneID;
  zones::StampedRecord record = stampedRecord(std::move(*input), zone, Timestamp::nowLocal());

  ChangeTexts texts{.caller = "CreateRecord", .missing = MissingFile::IsEmpty};
  return changeExistingZone(h, request, zone, texts, [&](zones::Records records) -> ChangeResult {
    records.push_back(record);
    return ZoneEdit{
        .records = h.applyAutoGlue(std::move(records), zone).first,
        .auditAction = "CREATE_RECORD",
        .audit = recordAuditEntry(zone, record),
        .event = webhooks::Event{.event = "record.created", .record = recordPayload(record, zone)},
        .answer = [&](const auto& warnings) { return recordAnswer(201, record, warnings); }};
  });
}

http::Response UpdateRecord(H& h, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  if (zone.empty()) return zoneQueryRequired();
  std::string id = request.param("id");
  auto input =
      bindRecordBody<zones::UpdateRecordRequest>(request.body, zones::updateRecordRequestFromJson);
  if (!input) return invalidRequest(input.error());
  if (auto settled = settleRecordInput(*input); !settled) return invalidRecord(settled.error());

  zones::StampedRecord record;
  ChangeTexts texts{.caller = "UpdateRecord"};
  return changeExistingZone(h, request, zone, texts, [&](zones::Records records) -> ChangeResult {
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const zones::DNSRecord& r) { return r.ID == id; });
    if (found == records.end()) return std::unexpected(recordNotFound("record not found", id));
    // A new record in the old one's place: nothing of how it was written stays.
    record = stampedRecord(*input, "", Timestamp::nowLocal());
    record.CreatedAt.reset();  // the file keeps no creation time
    *found = record;
    return ZoneEdit{
        .records = h.applyAutoGlue(std::move(records), zone).first,
        .auditAction = "UPDATE_RECORD",
        .audit = recordAuditEntry(zone, record),
        .event = webhooks::Event{.event = "record.updated", .record = recordPayload(record, "")},
        .answer = [&](const auto& warnings) { return recordAnswer(200, record, warnings); }};
  });
}

http::Response DeleteRecord(H& h, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  std::string id = request.param("id");
  if (zone.empty()) return zoneQueryRequired();
  auto mount = h.mountPoint();

  std::optional<zones::DNSRecord> removed;
  ChangeTexts texts{.caller = "DeleteRecord"};
  return changeExistingZone(h, request, zone, texts, [&](zones::Records records) -> ChangeResult {
    std::erase_if(records, [&](const zones::DNSRecord& r) {
      if (r.ID != id) return false;
      removed = r;  // identical copies share the ID; the last one is reported
      return true;
    });
    if (!removed) return std::unexpected(recordNotFound("record not found", id));
    return ZoneEdit{
        .records = std::move(records),
        .auditAction = "DELETE_RECORD",
        .audit = recordAuditEntry(zone, *removed),
        .event = webhooks::Event{.event = "record.deleted", .record = recordPayload(*removed, "")},
        .afterCommit =
            [&] {
              auto trashed = zones::AppendDeleted(mount, zone, AuditUser(request), *removed,
                                                  Timestamp::nowLocal());
              if (!trashed) h.Log.Error("DeleteRecord append deleted: {}", trashed.error().message);
            },
        .answer =
            [](const auto& warnings) {
              return answerWithWarnings(200, {{"message", "record deleted"}}, warnings);
            }};
  });
}

}  // namespace quorvane::api
