#pragma once
// JSON forms of the zone model. Writing follows member order and the
// omit-when-empty rules; reading refuses members of the wrong type and, for
// request bodies, missing or empty required members (naming the key).

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "core/error.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

boost::json::object toJson(const Zone& zone);
// A record without a zone or times of its own shows the zero times.
boost::json::object toJson(const DNSRecord& record);
boost::json::object toJson(const StampedRecord& record);
boost::json::array toJson(const Records& records);
boost::json::array toJson(const StampedRecords& records);

// Stored or echoed forms; no member is required.
Result<Zone> zoneFromJson(const boost::json::value& value);
Result<StampedRecord> recordFromJson(const boost::json::value& value);

// Request bodies. Required members must be present and non-empty.
Result<CreateZoneRequest> createZoneRequestFromJson(const boost::json::value& value);
Result<UpdateZoneRequest> updateZoneRequestFromJson(const boost::json::value& value);
Result<CreateRecordRequest> createRecordRequestFromJson(const boost::json::value& value);
Result<UpdateRecordRequest> updateRecordRequestFromJson(const boost::json::value& value);
// A bulk item has the members of CreateRecordRequest but none is required.
Result<CreateRecordRequest> recordItemFromJson(const boost::json::value& value);

}  // namespace quorvane::zones
