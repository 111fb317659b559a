#pragma once
// BindOptions as JSON: keys in definition order; decoding starts from the
// zero values, so absent keys stay empty and null lists become [].

#include <boost/json/value.hpp>

#include "bind/bind_options.hpp"
#include "core/error.hpp"

namespace quorvane::bind {

boost::json::value toJson(const BindOptions& options);
// The error names the member at fault.
Result<BindOptions> optionsFromJson(const boost::json::value& value);

}  // namespace quorvane::bind
