/*
 * Turns replication settings, secondaries and per-zone serials into the JSON objects that the
 * replication handlers answer with. Values that are not known become null, a default or a left-out
 * key, depending on the field.
 */
#include "api/replication/replication_json.hpp"

#include <boost/json/array.hpp>

#include "core/time_format.hpp"

namespace quorvane::api {
namespace js = boost::json;
namespace {

// Null means the serial is not known; a serial of 0 is a value and stays the number 0.
js::value serialJson(const std::optional<std::uint32_t>& serial) {
  if (!serial) return nullptr;
  return *serial;
}

}  // namespace

js::object settingsJson(const replication::Settings& settings) {
  js::array addresses(settings.primaryAddresses.begin(), settings.primaryAddresses.end());
  return {{"catalog_zone", settings.catalogZone}, {"primary_addresses", std::move(addresses)}};
}

// A null status gives the unknown state and three zero counts, so zones_unknown is 0 too, not the
// number of zones.
js::object secondaryJson(const replication::Secondary& s,
                         const replication::SecondaryStatus* status) {
  js::object out{{"id", s.id},
                 {"name", s.name},
                 {"address", s.address},
                 {"port", s.port},
                 {"key_name", s.keyName},
                 {"created_at", s.createdAt},
                 {"state", status ? status->state : replication::kUnknown},
                 {"zones_in_sync", status ? status->inSync : 0},
                 {"zones_behind", status ? status->behind : 0},
                 {"zones_unknown", status ? status->unknown : 0}};
  // checked_at and detail are left out when unset, so readers must treat both as optional.
  if (status && status->checkedAt) out["checked_at"] = formatRFC3339(status->checkedAt);
  if (status && !status->detail.empty()) out["detail"] = status->detail;
  return out;
}

js::object zoneSerialsJson(const replication::ZoneSerials& zone) {
  return {{"zone", zone.zone},
          {"primary_serial", serialJson(zone.primary)},
          {"secondary_serial", serialJson(zone.secondary)},
          {"state", zone.state}};
}

}  // namespace quorvane::api
