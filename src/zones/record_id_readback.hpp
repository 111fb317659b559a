#pragma once
// The IDs records will be listed under once written. A client's input is
// normalised on its way into the file (an absolute owner made relative, a
// quoted text unquoted, blanks trimmed), so the ID of the input as sent is
// not the ID a later listing shows; this reads the records back instead.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

// The listed ID of each record, in order, for the zone file that the writer
// renders from these records: the writer's text read by the zone reader.
Result<std::vector<std::string>> listedIDs(const Records& records, std::string_view zone);

}  // namespace quorvane::zones
