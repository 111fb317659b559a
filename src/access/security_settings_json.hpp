#pragma once
// JSON form of the security settings: the file, the PUT body and the answer.

#include <boost/json/value.hpp>
#include <string_view>

#include "access/security_settings.hpp"

namespace quorvane::security {

// Members in order; an absent list is null.
boost::json::value toJson(const Settings& settings);

// Decodes an object over base: members left out keep base's values, unknown
// members are ignored, a member of the wrong type is an error naming it.
Result<Settings> decodeSettings(std::string_view text, Settings base);

}  // namespace quorvane::security
