#pragma once
// JSON form of an audit entry: keys in file order, empty optional members left out.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>

#include "observe/audit.hpp"

namespace quorvane::audit {

boost::json::object toJson(const Entry& entry);

// Nothing when the value is not an entry: not an object (null aside), a
// member of the wrong type, or a timestamp that is not RFC 3339.
std::optional<Entry> entryFromJson(const boost::json::value& value);

}  // namespace quorvane::audit
