#include "api/records/record_steps.hpp"

#include <algorithm>
#include <cctype>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/zones/zone_steps.hpp"
#include "zones/record_id.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::api {
namespace {

bool mentionsMissingFile(std::string_view text) {
  constexpr std::string_view needle = "no such file";
  auto hit =
      std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return hit != text.end();
}

}  // namespace

http::Response recordNotFound(std::string_view message, std::string_view detail) {
  return answer(404, errResp(message, detail, "RECORD_NOT_FOUND"));
}

Result<zones::ZoneParse> readZone(const std::filesystem::path& file, MissingFile missing) {
  auto parsed = zones::parseZoneFileKeepingPartial(file);
  if (!parsed.error) return parsed;
  if (missing == MissingFile::IsEmpty && mentionsMissingFile(parsed.error->message))
    return zones::ZoneParse{};
  return std::unexpected(std::move(*parsed.error));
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
