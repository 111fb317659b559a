#pragma once
// JSON form of a directory scan: keys in definition order,
// "current_serial" and "checkzone_output" only when set.

#include <boost/json/value.hpp>

#include "zones/zone_import.hpp"

namespace quorvane::zones {

boost::json::value toJson(const ScanResult& result);
boost::json::value toJson(const ScanResponse& response);

}  // namespace quorvane::zones
