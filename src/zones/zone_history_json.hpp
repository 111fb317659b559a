#pragma once
// JSON of the zone history: a version's members in the order the index
// file and the API write them, and records as the diff reads them.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <vector>

#include "zones/zone_diff.hpp"
#include "zones/zone_history.hpp"

namespace quorvane::zones {

// "version", "serial", "at", "user", "action", "added", "removed", "bytes".
boost::json::object toJson(const ZoneVersion& version);
// Each record's data members (record_data_json.hpp), its name absolute.
boost::json::array toJson(const std::vector<ReadRecord>& records);

}  // namespace quorvane::zones
