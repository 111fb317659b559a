#pragma once
// KeyInfo and DSRecord as JSON, keys in definition order.

#include <boost/json/value.hpp>

#include "bind/dnssec.hpp"

namespace quorvane::bind {

boost::json::value toJson(const KeyInfo& key);
boost::json::value toJson(const DSRecord& record);

}  // namespace quorvane::bind
