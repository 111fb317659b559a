#pragma once
// A token scope as JSON: {"zones", "record_types", "record_names", "access"}.

#include <boost/json/value.hpp>

#include "core/error.hpp"
#include "core/token_scope.hpp"

namespace quorvane::access {

// Decodes and normalizes; any fault is Invalid and names the member.
Result<TokenScope> scopeFromJson(const boost::json::value& value);
// Members in the order above; empty type and name lists are left out.
boost::json::object scopeToJson(const TokenScope& scope);

}  // namespace quorvane::access
