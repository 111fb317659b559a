#pragma once
// Records as JSON text written straight into an answer, byte for byte what
// serializing toJson(records) gives, without building a document first: a
// zone of 100k records answers in a fraction of the time and memory.

#include <string>
#include <string_view>
#include <vector>

#include "zones/model.hpp"

namespace quorvane::zones {

// The JSON array of the records; a non-empty `zoneID` is every record's
// "zone_id".
void appendRecordsJson(std::string& out, const Records& records, std::string_view zoneID = {});
std::string recordsJson(const Records& records, std::string_view zoneID = {});

// One zone's records with its name.
struct ZoneRecords {
  std::string zone;
  Records records;
};
// Records of several zones in one array, in the order given.
std::string recordsJson(const std::vector<ZoneRecords>& zones);

}  // namespace quorvane::zones
