#include "zones/records_json_text.hpp"

#include "core/json_text.hpp"

namespace quorvane::zones {
namespace {

using json::appendInteger;
using json::appendKey;
using json::appendString;

// `"zone_id":"...",` escaped once for every record of the answer.
std::string zoneMember(std::string_view zoneID) {
  if (zoneID.empty()) return {};
  std::string member;
  appendKey(member, "zone_id");
  appendString(member, zoneID);
  member += ',';
  return member;
}

void appendOptional(std::string& out, std::string_view key, const std::optional<int64_t>& value) {
  if (!value) return;
  out += ',';
  appendKey(out, key);
  appendInteger(out, *value);
}

// The end of every record: read from a file, it has no times of its own.
const std::string& noTimesTail() {
  static const std::string tail = [] {
    std::string text;
    for (std::string_view key : {"created_at", "updated_at"}) {
      text += ',';
      appendKey(text, key);
      appendString(text, kZeroTimeText);
    }
    return text + '}';
  }();
  return tail;
}

// Members in the order and with the omissions of toJson(DNSRecord), with
// the zone's member after the ID.
void appendRecord(std::string& out, const DNSRecord& r, std::string_view zoneMember) {
  out += '{';
  if (!r.ID.empty()) {
    appendKey(out, "id");
    appendString(out, r.ID);
    out += ',';
  }
  out += zoneMember;
  out += "\"name\":";
  appendString(out, r.Name);
  out += ",\"type\":";
  appendString(out, r.Type);
  out += ",\"value\":";
  appendString(out, r.Value);
  out += ",\"ttl\":";
  appendInteger(out, r.TTL);
  appendOptional(out, "priority", r.Priority);
  appendOptional(out, "weight", r.Weight);
  appendOptional(out, "port", r.Port);
  out += noTimesTail();
}

// The answer's size but for escapes: the text is built without a regrowth.
size_t expectedSize(const Records& records, std::string_view zoneID) {
  constexpr size_t kMembers = 160;  // keys, punctuation, numbers, times
  size_t size = 2;
  for (const auto& r : records) {
    size += kMembers + r.ID.size() + r.Name.size() + r.Type.size() + r.Value.size() + zoneID.size();
  }
  return size + size / 32;
}

// The records, comma-separated, without the array's brackets.
void appendItems(std::string& out, const Records& records, std::string_view zoneMember) {
  bool first = true;
  for (const auto& r : records) {
    if (!first) out += ',';
    first = false;
    appendRecord(out, r, zoneMember);
  }
}

}  // namespace

void appendRecordsJson(std::string& out, const Records& records, std::string_view zoneID) {
  out.reserve(out.size() + expectedSize(records, zoneID));
  out += '[';
  appendItems(out, records, zoneMember(zoneID));
  out += ']';
}

std::string recordsJson(const Records& records, std::string_view zoneID) {
  std::string out;
  appendRecordsJson(out, records, zoneID);
  return out;
}

std::string recordsJson(const std::vector<ZoneRecords>& zones) {
  size_t size = 2;
  for (const auto& zone : zones) size += expectedSize(zone.records, zone.zone);
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& zone : zones) {
    if (zone.records.empty()) continue;
    if (out.size() > 1) out += ',';
    appendItems(out, zone.records, zoneMember(zone.zone));
  }
  out += ']';
  return out;
}

}  // namespace quorvane::zones
