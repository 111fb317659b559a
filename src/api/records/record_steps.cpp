/*
 * Small steps that record handlers combine: finding a record by ID, reading a zone, filling the
 * trash, collecting warnings and building the stamped, audit and webhook forms of a record. Steps
 * that can stop a change return a ready Refusal or an error, while trashDeleted returns only a
 * warning, since its records are already out of the zone.
 */
#include "api/records/record_steps.hpp"

#include <fmt/format.h>

#include "api/common/json_response.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/record_id.hpp"
#include "zones/record_id_readback.hpp"
#include "zones/trash.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
Refusal recordMissing(std::string_view message, std::string_view detail) {
  return refusal(std::string(message), Error{std::string(detail), ErrorKind::NotFound},
                 "RECORD_NOT_FOUND");
}

std::expected<std::size_t, Refusal> recordAt(const zones::IDIndex& index, std::string_view id) {
  auto at = index.find(id);
  if (at) return *at;
  // Only a conflict, several records under one ID, gets its own answer; any other lookup error is
  // reported as not found.
  if (at.error().kind == ErrorKind::Conflict)
    return std::unexpected(refusal("record ID is ambiguous", at.error(), "RECORD_ID_AMBIGUOUS"));
  return std::unexpected(recordMissing("record not found", id));
}

std::expected<std::vector<std::string>, Refusal> listedIDsOf(const zones::Records& records,
                                                             std::string_view zone) {
  auto ids = zones::listedIDs(records, zones::canonicalZoneName(zone));
  if (!ids)
    return std::unexpected(fault("write zone failed", wrap("reading back IDs", ids.error())));
  return std::move(*ids);
}

Result<zones::ZoneParse> readZone(const std::filesystem::path& file) {
  // The parser may return some records together with an error. That becomes a plain failure here,
  // because a caller that wrote the partial list back would lose the records that were not read.
  auto parsed = zones::parseZoneFileKeepingPartial(file);
  if (!parsed.error) return parsed;
  return std::unexpected(std::move(*parsed.error));
}

std::string trashDeleted(ZoneService& service, const std::filesystem::path& mount,
                         const std::string& zone, const std::string& user,
                         const zones::Records& removed) {
  std::size_t lost = 0;
  std::string why;
  for (const auto& record : removed) {
    auto trashed = zones::AppendDeleted(mount, zone, user, record, Timestamp::nowLocal());
    // One failure does not stop the loop. If 1 of 3 records fails, the text says "1 of 3 records";
    // each failure is logged, but only the last reason is kept for the warning.
    if (trashed) continue;
    service.logger().Error("{} append deleted: {}", zone, trashed.error().message);
    ++lost;
    why = trashed.error().message;
  }
  if (lost == 0) return {};
  return fmt::format("deleted, but {} of {} records could not be kept in the trash: {}", lost,
                     removed.size(), why);
}

std::vector<std::string> warningsOf(std::initializer_list<std::string> warnings) {
  std::vector<std::string> kept;
  for (const auto& warning : warnings) {
    if (!warning.empty()) kept.push_back(warning);
  }
  return kept;
}

http::Response answerWithWarnings(int status, boost::json::object body,
                                  const std::vector<std::string>& warnings) {
  addWarnings(body, warnings);
  return answer(status, body);
}

zones::StampedRecord stampedRecord(RecordData data, std::string zone, const Timestamp& at) {
  zones::StampedRecord record{{std::move(data)}};
  // Read from the record, since `data` has been moved from. Priority, weight and port do not enter
  // the ID, so two MX records that differ only in priority share it; listedIDsOf gives the IDs a
  // listing shows.
  record.ID = zones::recordID(record.Name, record.Type, record.Value, record.TTL);
  record.ZoneID = std::move(zone);
  record.CreatedAt = at;
  record.UpdatedAt = at;
  return record;
}

audit::Entry recordAuditEntry(std::string zone, const zones::DNSRecord& record) {
  return {.zone = std::move(zone),
          .recordName = record.Name,
          .recordType = record.Type,
          .detail = record.Value};
}

webhooks::RecordPayload recordPayload(const zones::DNSRecord& record, std::string zone) {
  return {record.data(), record.ID, std::move(zone)};
}

std::string unixNanosText(const Timestamp& at) {
  return std::to_string(at.instant.time_since_epoch().count());
}

}  // namespace quorvane::api
