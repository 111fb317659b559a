#include "api/records/bulk_handlers.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <set>

#include "api/common/audit_step.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_input.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/change_step.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"

namespace quorvane::api {
namespace {

using ChangeResult = std::expected<ZoneEdit, http::Response>;

struct BulkCreateRequest {
  std::string zone;
  std::vector<zones::CreateRecordRequest> items;
};

struct BulkDeleteRequest {
  std::string zone;
  std::vector<std::string> ids;
};

Result<BulkCreateRequest> bindBulkCreate(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto zone = body->text("zone_id");
  if (!zone) return std::unexpected(zone.error());
  BulkCreateRequest request{.zone = std::move(*zone), .items = {}};
  const auto* items = body->raw("records");
  if (!items) return request;
  if (!items->is_array()) return fail("member \"records\" must be an array");
  for (size_t i = 0; i < items->as_array().size(); ++i) {
    // A null item is an empty one: the item check skips it, not the request.
    if (items->as_array()[i].is_null()) {
      request.items.emplace_back();
      continue;
    }
    auto item = zones::recordItemFromJson(items->as_array()[i]);
    if (!item) return failWrapped(fmt::format("records[{}]", i), item.error());
    request.items.push_back(std::move(*item));
  }
  return request;
}

Result<BulkDeleteRequest> bindBulkDelete(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto zone = body->text("zone");
  if (!zone) return std::unexpected(zone.error());
  auto ids = body->textList("ids");
  if (!ids) return std::unexpected(ids.error());
  return BulkDeleteRequest{std::move(*zone), std::move(*ids)};
}

struct ItemOutcome {
  zones::StampedRecords created;
  std::vector<std::string> skipped;
};

// Validates every item on its own; each gets its content ID.
ItemOutcome buildItems(std::vector<zones::CreateRecordRequest> items, const std::string& zone,
                       const Timestamp& now) {
  ItemOutcome outcome;
  for (size_t i = 0; i < items.size(); ++i) {
    if (auto settled = settleRecordInput(items[i]); !settled) {
      outcome.skipped.push_back(fmt::format("record[{}]: {}", i, settled.error().message));
      continue;
    }
    outcome.created.push_back(stampedRecord(std::move(items[i]), zone, now));
  }
  return outcome;
}

boost::json::array textArray(const std::vector<std::string>& texts) {
  return boost::json::array(texts.begin(), texts.end());
}

}  // namespace

http::Response BulkCreateRecords(H& h, const http::Request& request) {
  auto input = bindBulkCreate(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->zone.empty()) return answer(400, errResp("zone_id is required", ""));
  if (input->items.empty()) return answer(400, errResp("records array is empty", ""));
  std::string zone = input->zone;

  ItemOutcome outcome;
  ChangeTexts texts{.caller = "BulkCreateRecords", .missing = MissingFile::IsEmpty};
  return changeExistingZone(h, request, zone, texts, [&](zones::Records records) -> ChangeResult {
    outcome = buildItems(std::move(input->items), zone, Timestamp::nowLocal());
    if (outcome.created.empty())
      return std::unexpected(
          answer(400, {{"error", "all records invalid"}, {"details", textArray(outcome.skipped)}}));
    records.insert(records.end(), outcome.created.begin(), outcome.created.end());
    return ZoneEdit{.records = h.applyAutoGlue(std::move(records), zone).first,
                    .auditAction = "BULK_CREATE_RECORDS",
                    .audit = {.zone = zone,
                              .detail = fmt::format("created {} records", outcome.created.size())},
                    .answer = [&](const auto& warnings) {
                      boost::json::object body{{"created", outcome.created.size()},
                                               {"records", zones::toJson(outcome.created)}};
                      if (!outcome.skipped.empty()) body["skipped"] = textArray(outcome.skipped);
                      return answerWithWarnings(201, std::move(body), warnings);
                    }};
  });
}

http::Response BulkDeleteRecords(H& h, const http::Request& request) {
  auto input = bindBulkDelete(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->zone.empty()) return answer(400, errResp("zone is required", ""));
  if (input->ids.empty()) return answer(400, errResp("ids array is empty", ""));
  std::string zone = input->zone;
  std::set<std::string, std::less<>> wanted(input->ids.begin(), input->ids.end());
  auto mount = h.mountPoint();

  zones::Records removed;
  ChangeTexts texts{.caller = "BulkDeleteRecords"};
  return changeExistingZone(h, request, zone, texts, [&](zones::Records records) -> ChangeResult {
    zones::Records kept;
    for (auto& record : records)
      (wanted.contains(record.ID) ? removed : kept).push_back(std::move(record));
    if (removed.empty()) return std::unexpected(recordNotFound("no matching records found", ""));
    return ZoneEdit{
        .records = std::move(kept),
        .auditAction = "BULK_DELETE_RECORDS",
        .audit = {.zone = zone, .detail = fmt::format("deleted {} records", removed.size())},
        .afterCommit =
            [&] {
              std::string user = AuditUser(request);
              for (const auto& record : removed) {
                auto trashed =
                    zones::AppendDeleted(mount, zone, user, record, Timestamp::nowLocal());
                if (!trashed)
                  h.Log.Error("BulkDeleteRecords append deleted: {}", trashed.error().message);
              }
            },
        .answer =
            [&](const auto& warnings) {
              return answerWithWarnings(200, {{"deleted", removed.size()}}, warnings);
            }};
  });
}

}  // namespace quorvane::api
