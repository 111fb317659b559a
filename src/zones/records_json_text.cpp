#include "zones/records_json_text.hpp"

#include "core/json_text.hpp"

namespace quorvane::zones {
namespace {

using json::appendInteger;
using json::appendKey;
using json::appendString;

void appendTime(std::string& out, std::string_view key, const OptionalTime& time) {
  out += ',';
  appendKey(out, key);
  if (time)
    appendString(out, formatRFC3339(*time));
  else
    appendString(out, kZeroTimeText);
}

void appendOptional(std::string& out, std::string_view key, const std::optional<int64_t>& value) {
  if (!value) return;
  out += ',';
  appendKey(out, key);
  appendInteger(out, *value);
}

// The end of a record without times, written in one step.
const std::string& noTimesTail() {
  static const std::string tail = [] {
    std::string text;
    appendTime(text, "created_at", std::nullopt);
    appendTime(text, "updated_at", std::nullopt);
    return text + '}';
  }();
  return tail;
}

// `"zone_id":"...",` escaped once for every record of the answer.
std::string zoneMember(std::string_view zoneID) {
  if (zoneID.empty()) return {};
  std::string member;
  appendKey(member, "zone_id");
  appendString(member, zoneID);
  member += ',';
  return member;
}

// Members in the order and with the omissions of toJson(DNSRecord); a
// non-empty `zoneMember` stands for the record's own ZoneID.
void appendRecord(std::string& out, const DNSRecord& r, std::string_view zoneMember) {
  out += '{';
  if (!r.ID.empty()) {
    appendKey(out, "id");
    appendString(out, r.ID);
    out += ',';
  }
  if (!zoneMember.empty()) {
    out += zoneMember;
  } else if (!r.ZoneID.empty()) {
    appendKey(out, "zone_id");
    appendString(out, r.ZoneID);
    out += ',';
  }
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
  if (!r.CreatedAt && !r.UpdatedAt) {
    // Every record read from a file: no times of its own.
    out += noTimesTail();
    return;
  }
  appendTime(out, "created_at", r.CreatedAt);
  appendTime(out, "updated_at", r.UpdatedAt);
  out += '}';
}

// The answer's size but for escapes: the text is built without a regrowth.
size_t expectedSize(const Records& records, std::string_view zoneID) {
  constexpr size_t kMembers = 160;  // keys, punctuation, numbers, times
  size_t size = 2;
  for (const auto& r : records) {
    size += kMembers + r.ID.size() + r.Name.size() + r.Type.size() + r.Value.size() +
            (zoneID.empty() ? r.ZoneID.size() : zoneID.size());
  }
  return size + size / 32;
}

}  // namespace

void appendRecordsJson(std::string& out, const Records& records, std::string_view zoneID) {
  out.reserve(out.size() + expectedSize(records, zoneID));
  out += '[';
  std::string member = zoneMember(zoneID);
  bool first = true;
  for (const auto& r : records) {
    if (!first) out += ',';
    first = false;
    appendRecord(out, r, member);
  }
  out += ']';
}

std::string recordsJson(const Records& records, std::string_view zoneID) {
  std::string out;
  appendRecordsJson(out, records, zoneID);
  return out;
}

}  // namespace quorvane::zones
