/*
 * Builds the JSON answer for a directory scan: the overload for a whole response calls the one for
 * a single result on each zone, in the order given, and sets the counts beside that list.
 */
#include "zones/zone_import_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace quorvane::zones {

boost::json::value toJson(const ScanResult& result) {
  boost::json::object out{{"name", result.name},
                          {"file", result.file},
                          {"record_count", result.recordCount},
                          {"serial", result.serial},
                          {"status", importStatusName(result.status)}};
  // The optional texts come after the fixed keys, so leaving one out does not change the order of
  // the others.
  if (!result.currentSerial.empty()) out["current_serial"] = result.currentSerial;
  if (!result.checkzoneOutput.empty()) out["checkzone_output"] = result.checkzoneOutput;
  return out;
}

boost::json::value toJson(const ScanResponse& response) {
  boost::json::array zones;
  zones.reserve(response.zones.size());
  for (const auto& result : response.zones) zones.push_back(toJson(result));
  return boost::json::object{{"zones", std::move(zones)},
                             {"total", response.total},
                             {"new", response.fresh},
                             {"conflicts", response.conflicts},
                             {"invalid", response.invalid}};
}

}  // namespace quorvane::zones
