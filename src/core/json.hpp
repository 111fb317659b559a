#pragma once
// The one place JSON text is produced, so every answer and log line escapes
// the same way. Include only where JSON is built: Boost.JSON is heavy.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::json {

// Compact JSON text with "<", ">" and "&" written as \u003c, \u003e, \u0026,
// U+2028 and U+2029 as \u2028 and \u2029, and each byte of invalid UTF-8 as
// \ufffd, so the text is valid UTF-8 and safe inside a script.
std::string serialize(const boost::json::value& value);

// Two-space indented JSON text (no trailing line feed), same escaping.
std::string serializeIndented(const boost::json::value& value);

// Encodes a value; the fixed text {"error":"marshal"} when that fails.
std::string mustJSON(const boost::json::value& value);

// A copy of an ad hoc object with its members in byte order of their keys.
boost::json::object sorted(const boost::json::object& object);

// Parses JSON text; the error names the parser's complaint.
Result<boost::json::value> parse(std::string_view text);

// A file holding one JSON array of records, each read by decodeOne. A file
// holding null is an empty list, as an encoder of empty lists may write.
template <class T, class DecodeOne>
Result<std::vector<T>> decodeArray(std::string_view text, std::string_view what,
                                   DecodeOne decodeOne) {
  auto value = parse(text);
  if (!value) return std::unexpected(value.error());
  if (value->is_null()) return std::vector<T>{};
  if (!value->is_array()) return fail("the " + std::string(what) + " is not a JSON array");
  std::vector<T> list;
  for (const auto& element : value->get_array()) {
    auto decoded = decodeOne(element);
    if (!decoded) return std::unexpected(decoded.error());
    list.push_back(std::move(*decoded));
  }
  return list;
}

}  // namespace quorvane::json
