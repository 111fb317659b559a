#pragma once
// The JSON members of a record's data, written and read here alone for
// every form that carries them (records, request bodies, trash entries).

#include <boost/json/object.hpp>

#include "core/record_data.hpp"
#include "zones/member_reader.hpp"

namespace quorvane::zones {

// "name", "type", "value", "ttl", then "priority", "weight" and "port" when
// present, in that order.
void putRecordData(boost::json::object& out, const RecordData& data);

// The same members; with Required::Yes "name", "type" and "value" must be
// present and non-empty.
void readRecordData(MemberReader& in, RecordData& data, Required required = Required::No);

}  // namespace quorvane::zones
