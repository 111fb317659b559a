#pragma once
// JSON mapping of trash entries: "id", "name", "type", "value", "ttl",
// "priority"/"weight"/"port" when present, "deleted_at", "deleted_by".

#include <boost/json/value.hpp>

#include "core/error.hpp"
#include "zones/trash.hpp"

namespace quorvane::zones {

boost::json::value toJson(const DeletedRecord& entry);
boost::json::value toJson(const DeletedRecords& entries);

// JSON null is an empty list; the error names the entry and member at fault.
Result<DeletedRecords> deletedRecordsFromJson(const boost::json::value& value);

}  // namespace quorvane::zones
