/*
 * Maps a record's data to JSON members and back. The two public functions mirror each other: a
 * member added to one has to be added to the other, or it is lost on a round trip.
 */
#include "zones/record_data_json.hpp"

namespace quorvane::zones {
namespace {

// An empty optional writes no member, neither null nor 0, so a stored 0 stays distinct from an
// absent value.
void putOptional(boost::json::object& out, std::string_view key, const std::optional<int64_t>& v) {
  if (v) out[key] = *v;
}

}  // namespace

void putRecordData(boost::json::object& out, const RecordData& data) {
  out["name"] = data.Name;
  out["type"] = data.Type;
  out["value"] = data.Value;
  out["ttl"] = data.TTL;
  putOptional(out, "priority", data.Priority);
  putOptional(out, "weight", data.Weight);
  putOptional(out, "port", data.Port);
}

void readRecordData(MemberReader& in, RecordData& data, Required required) {
  in.text("name", data.Name, required);
  in.text("type", data.Type, required);
  in.text("value", data.Value, required);
  in.integer("ttl", data.TTL);
  in.optionalInteger("priority", data.Priority);
  in.optionalInteger("weight", data.Weight);
  in.optionalInteger("port", data.Port);
}

}  // namespace quorvane::zones
