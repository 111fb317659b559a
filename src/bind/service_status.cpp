/*
 * Converts ServiceStatus and HealthResponse to JSON objects through tag_invoke overloads, which
 * Boost.JSON finds by argument-dependent lookup; the health conversion reuses the status one for
 * its nested bind member.
 */
#include "bind/service_status_json.hpp"

#include <boost/json/object.hpp>

namespace quorvane::bind {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ServiceStatus& s) {
  boost::json::object object;
  object["name"] = s.name;
  object["status"] = s.status;
  if (!s.message.empty()) object["message"] = s.message;
  out = std::move(object);
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const HealthResponse& h) {
  boost::json::object object;
  object["status"] = h.status;
  object["version"] = h.version;
  object["bind"] = boost::json::value_from(h.bind);
  out = std::move(object);
}

}  // namespace quorvane::bind
