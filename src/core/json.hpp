#pragma once
// The one place JSON text is produced, so every answer escapes "<", ">" and
// "&" the same way. Include only where JSON is built: Boost.JSON is heavy.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::json {

// Compact JSON text with "<", ">" and "&" written as \u003c, \u003e, \u0026.
std::string serialize(const boost::json::value& value);

// Two-space indented JSON text (no trailing line feed), same escaping.
std::string serializeIndented(const boost::json::value& value);

// Encodes a value; the fixed text {"error":"marshal"} when that fails.
std::string mustJSON(const boost::json::value& value);

// A copy of an ad hoc object with its members in byte order of their keys.
boost::json::object sorted(const boost::json::object& object);

// Parses JSON text; the error names the parser's complaint.
Result<boost::json::value> parse(std::string_view text);

}  // namespace quorvane::json
