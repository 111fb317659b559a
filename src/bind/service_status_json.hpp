#pragma once
// JSON mapping of ServiceStatus ({"name","status","message"}, message left
// out when empty) and HealthResponse ({"status","version","bind"}).

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "bind/service_status.hpp"

namespace quorvane::bind {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ServiceStatus& s);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const HealthResponse& h);

}  // namespace quorvane::bind
