#pragma once
// JSON of the analytics records, members in definition order.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <vector>

#include "observe/journal_events.hpp"
#include "observe/query_line.hpp"
#include "observe/query_volume.hpp"
#include "observe/record_types.hpp"

namespace quorvane::analytics {

boost::json::object toJson(const QueryEvent& event);
boost::json::object toJson(const TimeSeries& series);
boost::json::array toJson(const std::vector<TypeCount>& counts);
boost::json::array toJson(const std::vector<Event>& events);

}  // namespace quorvane::analytics
