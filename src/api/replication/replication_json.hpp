#pragma once
// The JSON shapes of replication answers, written once.

#include <boost/json/object.hpp>

#include "replication/model.hpp"
#include "replication/status.hpp"

namespace quorvane::api {

boost::json::object settingsJson(const replication::Settings& settings);
// A secondary as listed: never its secret; state and zone counts from the
// last round (unknown before the first).
boost::json::object secondaryJson(const replication::Secondary& secondary,
                                  const replication::SecondaryStatus* status);
boost::json::object zoneSerialsJson(const replication::ZoneSerials& zone);

}  // namespace quorvane::api
