/*
 * Builds the JSON values for history versions and for zone records, leaving the members of a
 * record to putRecordData.
 */
#include "zones/zone_history_json.hpp"

#include "core/time_format.hpp"
#include "zones/record_data_json.hpp"

namespace quorvane::zones {

boost::json::object toJson(const ZoneVersion& v) {
  boost::json::object out;
  // The order of these assignments is the order in the output, since a Boost.JSON object keeps its
  // members as inserted.
  out["version"] = v.version;
  out["serial"] = v.serial;
  out["at"] = formatRFC3339(v.at);
  out["user"] = v.user;
  out["action"] = v.action;
  out["added"] = v.added;
  out["removed"] = v.removed;
  out["bytes"] = v.bytes;
  return out;
}

boost::json::array toJson(const std::vector<ReadRecord>& records) {
  boost::json::array out;
  out.reserve(records.size());
  for (const auto& record : records) {
    boost::json::object one;
    putRecordData(one, record);
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace quorvane::zones
