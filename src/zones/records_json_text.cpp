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

// Members in the order and with the omissions of toJson(DNSRecord).
void appendRecord(std::string& out, const DNSRecord& r, std::string_view zoneID) {
  out += '{';
  if (!r.ID.empty()) {
    appendKey(out, "id");
    appendString(out, r.ID);
    out += ',';
  }
  if (!zoneID.empty()) {
    appendKey(out, "zone_id");
    appendString(out, zoneID);
    out += ',';
  }
  for (auto [key, text] : {std::pair<std::string_view, std::string_view>{"name", r.Name},
                           {"type", r.Type},
                           {"value", r.Value}}) {
    appendKey(out, key);
    appendString(out, text);
    out += ',';
  }
  appendKey(out, "ttl");
  appendInteger(out, r.TTL);
  appendOptional(out, "priority", r.Priority);
  appendOptional(out, "weight", r.Weight);
  appendOptional(out, "port", r.Port);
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
  bool first = true;
  for (const auto& r : records) {
    if (!first) out += ',';
    first = false;
    appendRecord(out, r, zoneID.empty() ? std::string_view(r.ZoneID) : zoneID);
  }
  out += ']';
}

std::string recordsJson(const Records& records, std::string_view zoneID) {
  std::string out;
  appendRecordsJson(out, records, zoneID);
  return out;
}

}  // namespace quorvane::zones
