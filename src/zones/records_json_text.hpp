#pragma once
// Records as JSON text written straight into an answer, byte for byte what
// serializing toJson(records) gives, without building a document first: a
// zone of 100k records answers in a fraction of the time and memory.

#include <string>
#include <string_view>

#include "zones/model.hpp"

namespace quorvane::zones {

// The JSON array of the records; a non-empty `zoneID` stands for every
// record's ZoneID.
void appendRecordsJson(std::string& out, const Records& records, std::string_view zoneID = {});
std::string recordsJson(const Records& records, std::string_view zoneID = {});

}  // namespace quorvane::zones
