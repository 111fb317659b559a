#pragma once
// Reading optional members of the service's own JSON files: an absent or
// null member is empty, a member of the wrong kind is an error naming it.

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::json {

Result<std::string> textMember(const boost::json::object& object, std::string_view key);

Result<std::optional<Timestamp>> timeMember(const boost::json::object& object,
                                            std::string_view key);

}  // namespace quorvane::json
