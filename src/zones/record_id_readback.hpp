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

// The listed ID of each record, in order, once the writer has written these
// records: records read from the file keep the content they were read with;
// the others are rendered by the writer and read by the zone reader. (The
// apex NS the writer adds to records that hold none is left out: once
// written it is read as one of the records.)
Result<std::vector<std::string>> listedIDs(const Records& records, std::string_view zone);

}  // namespace quorvane::zones
