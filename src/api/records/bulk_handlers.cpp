/*
 * Creates or deletes many records of one zone in a single change. Each handler decodes the body,
 * refuses an empty zone or list, and passes service.change a callback that turns the current
 * records into a ZoneEdit or a Refusal. The callback may run again, so it must rebuild its results
 * from the untouched input each time. Results the answer needs live in locals outside the
 * callback.
 */
#include "api/records/bulk_handlers.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <set>

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/records/record_input.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/model_json.hpp"
#include "zones/trash.hpp"

namespace quorvane::api {
namespace {

using ChangeResult = std::expected<ZoneEdit, Refusal>;

struct BulkCreateRequest {
  std::string zone;
  std::vector<zones::CreateRecordRequest> items;
};

struct BulkDeleteRequest {
  std::string zone;
  std::vector<std::string> ids;
};

// Decoding is all or nothing: one malformed item fails the whole request, whereas an item that
// decodes but breaks a record rule is merely skipped later by buildItems.
Result<BulkCreateRequest> bindBulkCreate(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto zone = body->text("zone_id");
  if (!zone) return std::unexpected(zone.error());
  BulkCreateRequest request{.zone = std::move(*zone), .items = {}};
  const auto* items = body->raw("records");
  // A missing list is not a decoding error; the handler sees it as empty and answers for it.
  if (!items) return request;
  if (!items->is_array()) return fail("member \"records\" must be an array");
  for (size_t i = 0; i < items->as_array().size(); ++i) {
    // A null item is an empty one: the item check skips it, not the request.
    if (items->as_array()[i].is_null()) {
      // The placeholder also keeps positions aligned, so "record[2]" in the skipped texts still
      // means the client's third item.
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

// Each input item ends up in exactly one of the two lists, so their sizes add up to the number of
// items sent.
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
      // The number is the zero-based position in the request, not among the skipped items.
      outcome.skipped.push_back(fmt::format("record[{}]: {}", i, settled.error().message));
      continue;
    }
    outcome.created.push_back(stampedRecord(std::move(items[i]), zone, now));
  }
  return outcome;
}

// The positions of the records the IDs name; IDs that name nothing are
// passed over, one that names several refuses the whole request.
std::expected<std::set<std::size_t>, Refusal> chosenRecords(
    const zones::Records& records, const std::set<std::string, std::less<>>& ids) {
  auto index = zones::IDIndex::of(records);
  // A set, so two IDs that lead to the same record count it once.
  std::set<std::size_t> chosen;
  for (const auto& id : ids) {
    auto at = recordAt(index, id);
    if (at) {
      chosen.insert(*at);
    } else if (at.error().cause.kind != ErrorKind::NotFound) {
      return std::unexpected(std::move(at.error()));
    }
  }
  return chosen;
}

boost::json::array textArray(const std::vector<std::string>& texts) {
  return boost::json::array(texts.begin(), texts.end());
}

}  // namespace

http::Response BulkCreateRecords(ZoneService& service, const http::Request& request) {
  auto input = bindBulkCreate(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->zone.empty()) return errorAnswer("zone_id is required", Error{"", ErrorKind::Invalid});
  if (input->items.empty())
    return errorAnswer("records array is empty", Error{"", ErrorKind::Invalid});
  std::string zone = input->zone;

  ItemOutcome outcome;
  // Set inside the callback so that a batch with nothing valid can be told from other refusals
  // once the change has returned.
  bool allInvalid = false;
  ChangeTexts texts{.caller = "BulkCreateRecords", .missingIsEmpty = true};
  auto changed =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        // The items are copied, not moved, so a rerun still finds them whole; assigning outcome
        // replaces what an earlier run left.
        outcome = buildItems(input->items, zone, Timestamp::nowLocal());
        if (outcome.created.empty()) {
          allInvalid = true;
          return std::unexpected(invalidInput(Error{"all records invalid"}));
        }
        // The new records start at this position. With 10 records in the zone and 3 created, first
        // is 10 and the new ones sit at 10, 11 and 12.
        std::size_t first = records.size();
        records.insert(records.end(), outcome.created.begin(), outcome.created.end());
        // Glue is added before the IDs are listed. The lookup by first + i below depends on this
        // step leaving the earlier records in place.
        records = service.applyAutoGlue(std::move(records), zone).first;
        // Replaces the IDs stamped by buildItems with those listed for the complete record set, so
        // the answer carries the listed ones.
        auto ids = listedIDsOf(records, zone);
        if (!ids) return std::unexpected(std::move(ids.error()));
        for (std::size_t i = 0; i < outcome.created.size(); ++i)
          outcome.created[i].ID = (*ids)[first + i];
        return ZoneEdit{
            .records = std::move(records),
            .auditAction = "BULK_CREATE_RECORDS",
            .audit = {.zone = zone,
                      .detail = fmt::format("created {} records", outcome.created.size())}};
      });
  // Every item's own reason, in order, instead of one detail.
  if (allInvalid)
    return answer(400, {{"error", "all records invalid"}, {"details", textArray(outcome.skipped)}});
  // A partly valid batch still answers 201: of 3 items with one refused, "created" is 2 and
  // "skipped" holds one text. Without refusals "skipped" is left out.
  return answerOutcome(std::move(changed), [&](const auto& warnings) {
    boost::json::object body{{"created", outcome.created.size()},
                             {"records", zones::toJson(outcome.created)}};
    if (!outcome.skipped.empty()) body["skipped"] = textArray(outcome.skipped);
    return answerWithWarnings(201, std::move(body), warnings);
  });
}

http::Response BulkDeleteRecords(ZoneService& service, const http::Request& request) {
  auto input = bindBulkDelete(request.body);
  if (!input) return invalidRequest(input.error());
  if (input->zone.empty()) return errorAnswer("zone is required", Error{"", ErrorKind::Invalid});
  if (input->ids.empty()) return errorAnswer("ids array is empty", Error{"", ErrorKind::Invalid});
  std::string zone = input->zone;
  // Repeated IDs in the request fold into one here.
  std::set<std::string, std::less<>> wanted(input->ids.begin(), input->ids.end());
  auto mount = service.mountPoint();

  // Lives outside the callback because both the trash step and the answer read it after the edit
  // has been returned.
  zones::Records removed;
  ChangeTexts texts{.caller = "BulkDeleteRecords"};
  auto outcome =
      service.change(actorOf(request), zone, texts, [&](zones::Records records) -> ChangeResult {
        auto chosen = chosenRecords(records, wanted);
        if (!chosen) return std::unexpected(std::move(chosen.error()));
        removed.clear();  // a rerun starts afresh
        zones::Records kept;
        // Splits the records while keeping their order: of five with positions 1 and 3 chosen, 0,
        // 2 and 4 are kept.
        for (std::size_t i = 0; i < records.size(); ++i)
          (chosen->contains(i) ? removed : kept).push_back(std::move(records[i]));
        // Only a request that matches nothing is refused; with two IDs found and one unknown, the
        // two are deleted and the unknown one goes unreported.
        if (removed.empty()) return std::unexpected(recordMissing("no matching records found", ""));
        return ZoneEdit{
            .records = std::move(kept),
            .auditAction = "BULK_DELETE_RECORDS",
            .audit = {.zone = zone, .detail = fmt::format("deleted {} records", removed.size())},
            .afterCommit = [&] {
              // Uses the handler's own locals by reference, so it must run before the handler
              // returns. It must not touch chosen or kept, which end with the edit callback.
              return trashDeleted(service, mount, zone, AuditUser(request), removed);
            }};
      });
  // The count is of records removed, which can be lower than the number of IDs sent.
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    return answerWithWarnings(200, {{"deleted", removed.size()}}, warnings);
  });
}

}  // namespace quorvane::api
